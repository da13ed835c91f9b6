// The window's plain parts without a screen: the forms made from field rows and the
// storyboard's model, which turn what the user does into requests for the project.

#include "support/ProjectFixtures.h"
#include "ui/FieldForm.h"
#include "ui/SlideListModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>

namespace tessaviro::studio {
namespace {

constexpr std::array kChoices = {"first", "second", "third"};
constexpr FieldRow kRows[] = {
    {"Caption", "Caption", ControlKind::LongText},
    {"ItemSeconds", "Time", ControlKind::Number, 0, 100},
    {"CaptionShadow", "Shadow", ControlKind::Flag},
    {"SizingMode", "Sizing", ControlKind::Choice, -1, 1, kChoices, -1},
    {"Title", "Title", ControlKind::Text},
};

class StudioFormsTest : public ::testing::Test {
protected:
    void SetUp() override { testing::EnsureApplication(); }
};

TEST_F(StudioFormsTest, AFormShowsValuesAndDifferencesWithoutReportingThem) {
    FieldForm form(kRows);
    QSignalSpy edited(&form, &FieldForm::Edited);
    // Several slides whose time and caption differ: those controls say so.
    const std::map<std::string_view, std::optional<QVariant>> values = {
        {"Caption", std::nullopt},
        {"ItemSeconds", std::nullopt},
        {"CaptionShadow", QVariant(qint64(1))},
        {"SizingMode", QVariant(qint64(0))},
        {"Title", QVariant(QStringLiteral("Sea"))},
    };
    form.Load([&](std::string_view field) { return values.at(field); });
    EXPECT_EQ(edited.count(), 0) << "showing values is no edit";

    auto* caption = qobject_cast<QPlainTextEdit*>(form.ControlOf("Caption"));
    auto* time = qobject_cast<QSpinBox*>(form.ControlOf("ItemSeconds"));
    auto* shadow = qobject_cast<QCheckBox*>(form.ControlOf("CaptionShadow"));
    auto* sizing = qobject_cast<QComboBox*>(form.ControlOf("SizingMode"));
    auto* title = qobject_cast<QLineEdit*>(form.ControlOf("Title"));
    ASSERT_TRUE(caption && time && shadow && sizing && title);
    EXPECT_EQ(caption->placeholderText(), QStringLiteral("(differs)"));
    EXPECT_EQ(time->text(), QStringLiteral("—"));
    EXPECT_EQ(shadow->checkState(), Qt::Checked);
    // The list's first entry stands for the row's first value (-1), so 0 is the second.
    EXPECT_EQ(sizing->currentIndex(), 1);
    EXPECT_EQ(title->text(), QStringLiteral("Sea"));
    EXPECT_EQ(title->accessibleName(), QStringLiteral("Title"));

    // A value the list does not hold (a hand-made package) shows as no choice at all.
    form.Load([](std::string_view field) -> std::optional<QVariant> {
        return field == "SizingMode" ? QVariant(qint64(7)) : QVariant(qint64(0));
    });
    EXPECT_EQ(sizing->currentIndex(), -1);
    EXPECT_EQ(time->text(), QStringLiteral("0"));
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(StudioFormsTest, AnEditSaysWhichFieldChangedToWhat) {
    FieldForm form(kRows);
    form.Load([](std::string_view) -> std::optional<QVariant> { return QVariant(qint64(0)); });
    QSignalSpy edited(&form, &FieldForm::Edited);
    qobject_cast<QSpinBox*>(form.ControlOf("ItemSeconds"))->setValue(12);
    qobject_cast<QCheckBox*>(form.ControlOf("CaptionShadow"))->click();
    emit qobject_cast<QComboBox*>(form.ControlOf("SizingMode"))->activated(2);
    ASSERT_EQ(edited.count(), 3);
    const std::pair<QString, qint64> expected[] = {
        {"ItemSeconds", 12}, {"CaptionShadow", 1}, {"SizingMode", 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(edited[i][0].toString(), expected[i].first);
        EXPECT_EQ(edited[i][1].toLongLong(), expected[i].second) << expected[i].first.toStdString();
    }
}

TEST_F(StudioFormsTest, TheStoryboardTurnsDropsIntoRequestsAndAnnouncesOnlyChangedRows) {
    ThumbnailLoader loader;
    SlideListModel model(loader);
    model.SetSlides(
        {{"/nowhere/a.jpg", "", true}, {"/nowhere/b.jpg", "", true}, {"/nowhere/c.jpg", "", true}});
    ASSERT_EQ(model.rowCount(), 3);

    // Slides dragged inside the list: a move request, and the view removes nothing.
    QSignalSpy moves(&model, &SlideListModel::MoveRequested);
    std::unique_ptr<QMimeData> dragged(model.mimeData({model.index(2), model.index(0)}));
    EXPECT_FALSE(model.dropMimeData(dragged.get(), Qt::MoveAction, 1, 0, {}));
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves[0][0].value<QList<int>>(), (QList<int>{0, 2}));
    EXPECT_EQ(moves[0][1].toInt(), 1);

    // Files from outside, dropped on a slide: added before it; non-local ones ignored.
    QSignalSpy files(&model, &SlideListModel::FilesDropped);
    QMimeData outside;
    outside.setUrls({QUrl::fromLocalFile("/photos/x.jpg"), QUrl("https://example.org/y.jpg")});
    model.dropMimeData(&outside, Qt::CopyAction, -1, 0, model.index(1));
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files[0][0].toStringList(), QStringList{"/photos/x.jpg"});
    EXPECT_EQ(files[0][1].toInt(), 1);

    // The same rows with one caption changed: one row announced, no reset.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.SetSlides(
        {{"/nowhere/a.jpg", "", true}, {"/nowhere/b.jpg", "Dawn", true}, {"/nowhere/c.jpg", "", true}});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(model.data(model.index(1), Qt::DisplayRole).toString().endsWith(QStringLiteral("(missing)")));
}

} // namespace
} // namespace tessaviro::studio
