#pragma once

#include "platform/base/export.h"
#include "platform/toolkit/global.h"
#include "platform/toolkit/list_item.h"
#include "platform/toolkit/row_list.h"

#include <QString>

/// Recognises one kind of data in the text of a detail item.
class UQX_EXPORT UStructureDataParser {
public:
    /// The only type that is known is "text/x-url".
    explicit UStructureDataParser(const QString& mimeType = {}) : m_mimeType(mimeType) {}

    [[nodiscard]] QString mimeType() const { return m_mimeType; }

    /// The data in the text; empty when there is none. A URL may lack its scheme, so any text that
    /// is not blank counts as one.
    [[nodiscard]] QString find(const QString& text) const;

private:
    QString m_mimeType;
};

/// A label and its value, made and owned by a UDetailView.
class UQX_EXPORT UDetailItem : public UListItem {
    Q_OBJECT

public:
    [[nodiscard]] QString value() const { return m_value; }

private:
    friend class UDetailView;
    using UListItem::UListItem;

    QString m_value;
    QString m_data;
};

/// A page of labelled values.
class UQX_EXPORT UDetailView : public uqx::RowList {
    Q_OBJECT

public:
    explicit UDetailView(QWidget* parent = nullptr, UStyle style = UStyle::DetailView);

    /// Either text may be empty.
    UDetailItem* appendItem(const QString& label, const QString& value);

    void setParser(const UStructureDataParser& parser) { m_parser = parser; }

    /// Has the parser look at the item's value. If it finds something, the item becomes a link.
    void enableRecognition(UDetailItem* item);

signals:
    /// Return was pressed on a link, or it was clicked.
    void returnPressed(const UDetailItem* item, const QString& value, const QString& mimeType,
                       const QString& data);

protected:
    void activateCurrent() override;

private:
    UStructureDataParser m_parser;
};
