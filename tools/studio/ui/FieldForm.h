#pragma once

#include "ui/FieldTable.h"

#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QFormLayout;

namespace tessaviro::studio {

// A form of controls made from a table of field rows. It shows values handed in
// (an empty value: the selected slides differ, the control shows that) and says which
// field the user changed to what: a number as qint64, a text as QString (Unicode).
class FieldForm : public QWidget {
    Q_OBJECT

public:
    using ValueOf = std::function<std::optional<QVariant>(std::string_view field)>;

    FieldForm(std::span<const FieldRow> rows, QWidget* parent = nullptr);

    // Shows every field's value without reporting edits.
    void Load(const ValueOf& value);
    // The control of a field, for tests and for the window's accessibility checks.
    QWidget* ControlOf(std::string_view field) const;

signals:
    void Edited(const QString& field, const QVariant& value);

private:
    struct Control {
        const FieldRow* row;
        QWidget* widget;
    };
    QWidget* MakeControl(const FieldRow& row);
    void Report(const FieldRow& row, const QVariant& value);

    std::vector<Control> controls_;
    bool loading_ = false;
};

} // namespace tessaviro::studio
