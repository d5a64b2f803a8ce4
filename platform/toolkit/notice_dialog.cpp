/*
 * Joins up to two texts into the instruction text of a pop-up that has one labelled soft key and,
 * if wanted, an icon.
 */
#include "platform/toolkit/notice_dialog.h"

#include "platform/toolkit/icon_reader.h"

#include <QStringList>

UNoticeDlg::UNoticeDlg(Type, const QString& firstText, const QString& secondText, QWidget* parent,
                       const char* name, bool modal, unsigned int flags, bool showIcon)
    : UPopup(parent, name, modal, flags)
{
    QStringList texts{firstText, secondText};
    // QString() equals empty texts as well as null ones, so no blank line is left behind.
    texts.removeAll(QString());
    setInstructText(texts.join('\n'));
    setDefaultSoftkeyText(tr("TXT_RID_SOFTKEY_OK", "OK"), {});
    if (showIcon)
        setTitleIcon(RES_ICON_Reader::getIcon("Dialog_Notice.gif"));
}
