#include "platform/toolkit/detail_view.h"

QString UStructureDataParser::find(const QString& text) const
{
    return m_mimeType == u"text/x-url" ? text.trimmed() : QString();
}

UDetailView::UDetailView(QWidget* parent, UStyle) : RowList(parent) {}

UDetailItem* UDetailView::appendItem(const QString& label, const QString& value)
{
    auto* item = new UDetailItem(this);
    item->m_value = value;
    item->setText(label.isEmpty() ? value : label + '\n' + value);
    appendRow(item);
    return item;
}

void UDetailView::enableRecognition(UDetailItem* item)
{
    item->m_data = m_parser.find(item->m_value);
    item->setLink(!item->m_data.isEmpty());
}

void UDetailView::activateCurrent()
{
    const auto* item = static_cast<const UDetailItem*>(row(currentIndex()));
    if (!item->m_data.isEmpty())
        emit returnPressed(item, item->value(), m_parser.mimeType(), QString(item->m_data));
}
