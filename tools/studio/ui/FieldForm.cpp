/*
 * Builds a form of Qt controls from a table of field rows, one control per row, and keeps each
 * row's address beside its widget. Load fills every control from a value callback and shows a
 * "mixed" state wherever the callback returns no value. Edits made by the user go from each
 * control's signal through Report, which emits Edited with the field name and a qint64 or QString.
 * Report is silent while Load runs, so filling the controls never reads as an edit. The rows are
 * held by pointer and captured by reference in the signal handlers, so the row table must live as
 * long as the form.
 */
#include "ui/FieldForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace tessaviro::studio {
namespace {

// The package holds at most this many bytes of a caption or font name.
constexpr int kTextLimit = 251;

// Colours are stored 0x00BBGGRR.
QColor ColourOf(qint64 stored) {
    // Takes the low three bytes as red, green and blue: stored 0x00336699 gives red 0x99, green
    // 0x66, blue 0x33.
    const auto v = static_cast<uint32_t>(stored);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}
qint64 StoredColour(const QColor& c) {
    // The inverse of ColourOf: red 0x99, green 0x66, blue 0x33 gives 0x336699.
    return qint64(uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16);
}

QIcon Swatch(const QColor& colour) {
    QPixmap pixmap(32, 16);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    // Shrinking the rect by one pixel keeps the grey border's right and bottom edges inside the
    // 32x16 pixmap.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

// A multi-line text box that reports its text once the typing pauses or the focus
// leaves, so that a caption typed letter by letter is one edit, not fifty.
class TextBox : public QPlainTextEdit {
public:
    explicit TextBox(std::function<void(const QString&)> done) : done_(std::move(done)) {
        setTabChangesFocus(true);
        // Room for three lines of text plus 12 pixels for the frame and margins.
        setFixedHeight(fontMetrics().lineSpacing() * 3 + 12);
        pause_.setSingleShot(true);
        // Each textChanged restarts this single-shot timer, so Finish runs 700 ms after the last
        // keystroke.
        pause_.setInterval(700);
        connect(&pause_, &QTimer::timeout, this, [this] { Finish(); });
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            // Text put in by SetQuietly must not start the timer, or a load would be reported as
            // an edit.
            if (!quiet_) {
                pause_.start();
            }
        });
    }
    void SetQuietly(const QString& text) {
        // The text being typed is already what was stored: leave the cursor where it is.
        if (text == toPlainText()) {
            return;
        }
        quiet_ = true;
        setPlainText(text);
        quiet_ = false;
        // Drops a pause still pending from the user's typing, so text replaced by a load is never
        // reported.
        pause_.stop();
    }

protected:
    void focusOutEvent(QFocusEvent* event) override {
        // Reports only when typing has not yet been reported; a plain focus change reports
        // nothing.
        if (pause_.isActive()) {
            Finish();
        }
        QPlainTextEdit::focusOutEvent(event);
    }

private:
    void Finish() {
        pause_.stop();
        // Cut to the first kTextLimit characters before it is handed on.
        done_(toPlainText().left(kTextLimit));
    }
    std::function<void(const QString&)> done_;
    QTimer pause_;
    bool quiet_ = false;
};

} // namespace

FieldForm::FieldForm(std::span<const FieldRow> rows, QWidget* parent) : QWidget(parent) {
    auto* layout = new QFormLayout(this);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const FieldRow& row : rows) {
        QWidget* control = MakeControl(row);
        control->setAccessibleName(QString::fromUtf8(row.label));
        if (row.tip) {
            control->setToolTip(QString::fromUtf8(row.tip));
        }
        // Keeps the row's address, so the span's rows must not move or be freed while the form
        // exists.
        controls_.push_back({&row, control});
        // A check box shows its own label, so its form row gets an empty label.
        if (row.kind == ControlKind::Flag) {
            layout->addRow(QString(), control);
        } else {
            layout->addRow(QString::fromUtf8(row.label) + QLatin1Char(':'), control);
        }
    }
}

QWidget* FieldForm::MakeControl(const FieldRow& row) {
    const QString label = QString::fromUtf8(row.label);
    switch (row.kind) {
    case ControlKind::Number: {
        auto* spin = new QSpinBox(this);
        spin->setRange(row.low, row.high);
        if (row.suffix) {
            spin->setSuffix(QString::fromUtf8(row.suffix));
        }
        // Without keyboard tracking, valueChanged comes on Enter, focus loss or an arrow step, not
        // on every digit.
        spin->setKeyboardTracking(false);
        connect(spin, &QSpinBox::valueChanged, this, [this, &row, spin](int v) {
            // Load sets low - 1 as the "mixed" marker; it is never reported. For Size (low 1), the
            // box shows "—" at 0, and stepping up reports 1.
            if (v >= row.low) {
                Report(row, qint64(v));
            }
        });
        return spin;
    }
    case ControlKind::Flag: {
        auto* check = new QCheckBox(label, this);
        connect(check, &QCheckBox::clicked, this, [this, &row](bool on) { Report(row, qint64(on ? 1 : 0)); });
        return check;
    }
    case ControlKind::Choice: {
        auto* combo = new QComboBox(this);
        for (const char* choice : row.choices) {
            combo->addItem(QString::fromUtf8(choice));
        }
        // activated fires only on the user's choice, never on setCurrentIndex from Load.
        connect(combo, &QComboBox::activated, this,
                [this, &row](int index) { Report(row, qint64(row.first + index)); });
        return combo;
    }
    case ControlKind::Colour: {
        auto* button = new QPushButton(this);
        connect(button, &QPushButton::clicked, this, [this, &row, button, label] {
            const QColor chosen =
                QColorDialog::getColor(button->property("colour").value<QColor>(), this, label);
            // A cancelled dialog returns an invalid colour, and nothing changes or is reported.
            if (chosen.isValid()) {
                button->setProperty("colour", chosen);
                button->setIcon(Swatch(chosen));
                button->setText(chosen.name());
                Report(row, StoredColour(chosen));
            }
        });
        return button;
    }
    case ControlKind::Text: {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(kTextLimit);
        connect(edit, &QLineEdit::editingFinished, this, [this, &row, edit] {
            // editingFinished comes on Enter and again on focus loss; clearing the modified flag
            // makes the second one report nothing.
            if (edit->isModified()) {
                edit->setModified(false);
                Report(row, edit->text());
            }
        });
        return edit;
    }
    case ControlKind::LongText:
        // Left without a parent; QFormLayout::addRow reparents it to the form.
        return new TextBox([this, &row](const QString& text) { Report(row, text); });
    case ControlKind::Font: {
        auto* fonts = new QFontComboBox(this);
        connect(fonts, &QFontComboBox::activated, this,
                [this, &row, fonts] { Report(row, fonts->currentFont().family().left(kTextLimit)); });
        return fonts;
    }
    case ControlKind::StyleBits: {
        auto* box = new QWidget(this);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        // Stored bits: 1 underline, 2 bold, 4 italic, 8 strike-out.
        const std::pair<const char*, int> bits[] = {{"&Bold", 2}, {"&Italic", 4}, {"&Underline", 1}};
        for (const auto& [name, bit] : bits) {
            auto* check = new QCheckBox(QString::fromUtf8(name), box);
            check->setProperty("bit", bit);
            check->setAccessibleName(QString::fromUtf8(name).remove(QLatin1Char('&')));
            line->addWidget(check);
            connect(check, &QCheckBox::clicked, this, [this, &row, box] {
                qint64 value = 0;
                // The value is rebuilt from every box on each click. Partly checked boxes count as
                // clear, so Bold and Underline checked give 2 | 1 = 3.
                for (auto* c : box->findChildren<QCheckBox*>()) {
                    if (c->checkState() == Qt::Checked) {
                        value |= c->property("bit").toInt();
                    }
                }
                Report(row, value);
            });
        }
        line->addStretch();
        return box;
    }
    }
    // Reached only by a kind that none of the cases handles; the row then gets an empty widget.
    return new QWidget(this);
}

void FieldForm::Report(const FieldRow& row, const QVariant& value) {
    if (!loading_) {
        // Built from the view's data and size, since a string_view need not end in a null.
        emit Edited(QString::fromUtf8(row.field.data(), qsizetype(row.field.size())), value);
    }
}

// A linear search that returns the first row whose field matches, or nullptr when no row does.
QWidget* FieldForm::ControlOf(std::string_view field) const {
    for (const Control& c : controls_) {
        if (c.row->field == field) {
            return c.widget;
        }
    }
    return nullptr;
}

void FieldForm::Load(const ValueOf& valueOf) {
    // Every setter below may fire the controls' signals; loading_ keeps Report from emitting for
    // them.
    loading_ = true;
    for (const Control& c : controls_) {
        const FieldRow& row = *c.row;
        const std::optional<QVariant> value = valueOf(row.field);
        const bool mixed = !value.has_value();
        c.widget->setEnabled(true);
        switch (row.kind) {
        case ControlKind::Number: {
            auto* spin = static_cast<QSpinBox*>(c.widget);
            // One below the range shows "mixed" for slides whose values differ.
            spin->setMinimum(mixed ? row.low - 1 : row.low);
            spin->setSpecialValueText(mixed ? QStringLiteral("—") : QString());
            spin->setValue(mixed ? row.low - 1 : int(value->toLongLong()));
            break;
        }
        case ControlKind::Flag: {
            auto* check = static_cast<QCheckBox*>(c.widget);
            // The third state is offered only while the slides differ.
            check->setTristate(mixed);
            check->setCheckState(mixed ? Qt::PartiallyChecked
                                       : (value->toLongLong() != 0 ? Qt::Checked : Qt::Unchecked));
            break;
        }
        case ControlKind::Choice: {
            auto* combo = static_cast<QComboBox*>(c.widget);
            const qint64 index = mixed ? -1 : value->toLongLong() - row.first;
            // A stored value outside the list (a hand-made package) shows as blank.
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? int(index) : -1);
            break;
        }
        case ControlKind::Colour: {
            auto* button = static_cast<QPushButton*>(c.widget);
            if (mixed) {
                // When mixed, the "colour" property keeps its last value, and the dialog opens on
                // that colour.
                button->setIcon(QIcon());
                button->setText(QStringLiteral("—"));
            } else {
                const QColor colour = ColourOf(value->toLongLong());
                button->setProperty("colour", colour);
                button->setIcon(Swatch(colour));
                button->setText(colour.name());
            }
            break;
        }
        case ControlKind::Text: {
            auto* edit = static_cast<QLineEdit*>(c.widget);
            edit->setText(mixed ? QString() : value->toString());
            edit->setPlaceholderText(mixed ? QStringLiteral("(differs)") : QString());
            // Cleared so that the editingFinished which follows a load reports nothing.
            edit->setModified(false);
            break;
        }
        case ControlKind::LongText:
            static_cast<TextBox*>(c.widget)->SetQuietly(mixed ? QString() : value->toString());
            static_cast<TextBox*>(c.widget)->setPlaceholderText(mixed ? QStringLiteral("(differs)")
                                                                      : QString());
            break;
        case ControlKind::Font: {
            auto* fonts = static_cast<QFontComboBox*>(c.widget);
            const QString family = mixed ? QString() : value->toString();
            if (family.isEmpty()) {
                fonts->setCurrentIndex(-1);
                // A stored empty family shows "Verdana" with no list entry chosen; mixed shows
                // blank.
                fonts->setEditText(mixed ? QString() : QStringLiteral("Verdana"));
            } else {
                fonts->setCurrentFont(QFont(family));
            }
            break;
        }
        case ControlKind::StyleBits:
            for (auto* check : c.widget->findChildren<QCheckBox*>()) {
                check->setTristate(mixed);
                // Each box is checked when its own bit is set in the stored value.
                check->setCheckState(mixed ? Qt::PartiallyChecked
                                           : ((value->toLongLong() & check->property("bit").toInt()) != 0
                                                  ? Qt::Checked
                                                  : Qt::Unchecked));
            }
            break;
        }
    }
    loading_ = false;
}

} // namespace tessaviro::studio
