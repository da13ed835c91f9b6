/*
 * Tests Project and the edit functions that change it. The fixture writes three photos out of name
 * order and creates an unsaved project under root_. It imports the folder, which copies the photos
 * into media/ sorted by name. The tests cover saving and reopening after the folder moves, errors
 * on open, and every edit being one undoable command. They also cover change signals, refused
 * field values, moving rows, sorting by date taken, removing masks, relocating missing files and
 * autosave recovery. Edits go through free functions that take the project and push onto its
 * UndoStack, and undo and redo restore the Content exactly.
 */
#include "core/Project.h"

#include "core/Autosave.h"
#include "core/ProjectEdits.h"
#include "support/PhotoFixtures.h"
#include "support/ProjectFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace tessaviro::studio {
namespace {

using testing::ReadFile;
using testing::WriteFile;
using testing::WritePicture;

// The project-relative file of each slide in order, which the tests compare against expected
// lists.
QStringList SlideFiles(const Project& project) {
    QStringList files;
    for (const ManifestItem& item : project.Content().slides) {
        files << item.file;
    }
    return files;
}

class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        root_ = dir_.filePath("unsaved");
        // The names are written as c, a, b so that the sorted import order below is a real result.
        for (const char* name : {"c.png", "a.jpg", "b.bmp"}) {
            ASSERT_TRUE(WritePicture(dir_.filePath(QString("photos/") + name), 0x336699));
        }
        // The working folder is made inside root_, where RecoverableWorkingFolders later looks for
        // it.
        Result<std::unique_ptr<Project>> made = Project::CreateUnsaved(root_);
        ASSERT_TRUE(made) << made.error().Text();
        project_ = std::move(*made);
        Result<ImportResult> added = AddSlideFiles(*project_, 0, {dir_.filePath("photos")});
        ASSERT_TRUE(added) << added.error().Text();
        ASSERT_EQ(SlideFiles(*project_), (QStringList{"media/a.jpg", "media/b.bmp", "media/c.png"}));
    }

    QTemporaryDir dir_;
    QString root_;
    std::unique_ptr<Project> project_;
};

TEST_F(ProjectTest, SavedProjectReopensEqualWithRelativePathsAfterItsFolderMoved) {
    ASSERT_TRUE(SetText(*project_, "Title", "Summer à la mer"));
    ASSERT_TRUE(SetSlideField(*project_, {1}, "Caption", QString("Beach")));
    EXPECT_TRUE(project_->IsUnsaved());
    // Save on a working folder fails, as the comment says.
    EXPECT_FALSE(project_->Save()); // a working folder is saved with SaveAs
    const QString working = project_->Folder();
    // SaveAs from a working folder moves it, so the old folder is gone afterwards.
    ASSERT_TRUE(project_->SaveAs(dir_.filePath("saved")));
    EXPECT_FALSE(QFileInfo::exists(working));
    EXPECT_FALSE(project_->IsModified());
    EXPECT_FALSE(project_->IsUnsaved());
    EXPECT_EQ(project_->Name(), "Summer à la mer");
    // The manifest holds no absolute path of the temporary folder. That is what lets the project
    // reopen after its folder is renamed.
    EXPECT_FALSE(ReadFile(project_->ManifestPath()).contains(dir_.path().toUtf8()));

    ASSERT_TRUE(QDir().rename(dir_.filePath("saved"), dir_.filePath("elsewhere")));
    // Open takes either the manifest file here or a folder, as in the next test.
    Result<std::unique_ptr<Project>> reopened = Project::Open(dir_.filePath("elsewhere/manifest.json"));
    ASSERT_TRUE(reopened) << reopened.error().Text();
    // Manifest equality covers every slide, field and picture, so nothing was lost through the
    // save, the move and the reopen.
    EXPECT_TRUE((*reopened)->Content() == project_->Content());
    EXPECT_TRUE((*reopened)->Missing().empty());
    EXPECT_FALSE((*reopened)->IsUnsaved());
    EXPECT_FALSE((*reopened)->IsModified());

    // Save as from a saved project copies; a folder with something in it is refused.
    ASSERT_TRUE(WriteFile(dir_.filePath("full/x.txt"), "x"));
    EXPECT_FALSE((*reopened)->SaveAs(dir_.filePath("full")));
    // From a saved project, SaveAs copies: the source manifest and the media in the copy both
    // exist.
    ASSERT_TRUE((*reopened)->SaveAs(dir_.filePath("copy")));
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath("elsewhere/manifest.json")));
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath("copy/media/b.bmp")));
}

TEST_F(ProjectTest, OpenSaysWhatFailedAndWhere) {
    // Seconds is given as a string where a number belongs. The error must name both the file and
    // the field.
    ASSERT_TRUE(WriteFile(dir_.filePath("bad/manifest.json"), R"({"header": {"Seconds": "many"}})"));
    Result<std::unique_ptr<Project>> bad = Project::Open(dir_.filePath("bad"));
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().Text().find("manifest.json"), std::string::npos) << bad.error().Text();
    EXPECT_NE(bad.error().Text().find("Seconds"), std::string::npos) << bad.error().Text();
    // A folder with no manifest in it doesn't open.
    EXPECT_FALSE(Project::Open(dir_.filePath("nothing")));
}

// An edit, a check that is true only after it, and whether repeating the edit must be a no-op.
struct EditCase {
    const char* name;
    std::function<void(Project&)> edit;
    std::function<bool(const Manifest&)> done;
    bool again = false; // the same edit again changes nothing and pushes nothing
};

// Each case runs on a fresh project holding slides a, b, c with an empty undo stack. After the
// edit, the stack must hold exactly one command, and the check must be false after undo and true
// again after redo. The mask and melody files are written straight into media/ so their edits can
// refer to them.
TEST_F(ProjectTest, EveryEditIsOneCommandThatUndoesAndRedoes) {
    ASSERT_TRUE(WritePicture(project_->AbsolutePath("media/mask0.png"), 0xffffff));
    ASSERT_TRUE(WritePicture(project_->AbsolutePath("media/mask1.png"), 0x000000));
    ASSERT_TRUE(WriteFile(project_->AbsolutePath("media/song.mp3"), "mp3"));
    ASSERT_TRUE(WriteFile(project_->AbsolutePath("media/tune.mid"), "mid"));
    const EditCase cases[] = {
        {"add at a position",
         [](Project& p) {
             ASSERT_TRUE(AddSlides(p, 1, {"media/c.png", "media/a.jpg"}));
         },
         [](const Manifest& m) { return m.slides.size() == 5 && m.slides[1].file == "media/c.png"; }},
        {"remove",
         [](Project& p) {
             // Rows 0 and 2 of a b c go, leaving b.
             RemoveSlides(p, {0, 2});
         },
         [](const Manifest& m) { return m.slides.size() == 1 && m.slides[0].file == "media/b.bmp"; }},
        {"move", [](Project& p) { MoveSlides(p, {2}, 0); },
         [](const Manifest& m) {
             return m.slides[0].file == "media/c.png" && m.slides[1].file == "media/a.jpg";
         }},
        {"sort by name",
         [](Project& p) {
             // The check must fail on the starting order, so a is first moved to the end (b c a)
             // and that move is cleared from the stack. The sort then makes the single command
             // that restores a b c.
             MoveSlides(p, {0}, 3);
             p.UndoStack().clear();
             SortSlides(p, SlideOrder::ByName);
         },
         [](const Manifest& m) {
             return m.slides[0].file == "media/a.jpg" && m.slides[2].file == "media/c.png";
         },
         true},
        {"slide field on several slides",
         [](Project& p) {
             ASSERT_TRUE(SetSlideField(p, {0, 2}, "ItemSeconds", int64_t(7)));
         },
         [](const Manifest& m) {
             // Only rows 0 and 2 change; row 1 keeps its 0.
             return m.slides[0].record.ItemSeconds == 7 && m.slides[1].record.ItemSeconds == 0 &&
                    m.slides[2].record.ItemSeconds == 7;
         },
         true},
        {"header field", [](Project& p) { ASSERT_TRUE(SetHeaderField(p, "Seconds", int64_t(12))); },
         [](const Manifest& m) { return m.header.Seconds == 12; }, true},
        {"flag", [](Project& p) { ASSERT_TRUE(SetHeaderField(p, "Loop", int64_t(0))); },
         [](const Manifest& m) { return !m.header.Loop; }, true},
        {"text", [](Project& p) { ASSERT_TRUE(SetText(p, "WebLink", "https://example.org")); },
         [](const Manifest& m) { return m.extra.WebLink == "https://example.org"; }, true},
        {"effects",
         [](Project& p) {
             ASSERT_TRUE(SetEffects(p, {3, 5}));
         },
         [](const Manifest& m) {
             return m.extra.Effect == std::vector<uint8_t>{3, 5};
         },
         true},
        {"melodies add",
         [](Project& p) {
             ASSERT_TRUE(AddMelodies(p, 0, {"media/song.mp3", "media/tune.mid"}));
         },
         [](const Manifest& m) { return m.melodies.size() == 2 && m.melodies[1].record.Ext == ".mid"; }},
        {"masks add", [](Project& p) { ASSERT_TRUE(AddMasks(p, {"media/mask0.png"})); },
         [](const Manifest& m) { return m.masks.size() == 1 && m.masks[0].record.MaskType == 1; }},
        {"background",
         [](Project& p) { ASSERT_TRUE(SetPicture(p, ProjectPicture::Background, "media/a.jpg")); },
         [](const Manifest& m) { return m.background == "media/a.jpg" && m.header.BackgroundExt == ".jpg"; },
         true},
        {"banner", [](Project& p) { ASSERT_TRUE(SetPicture(p, ProjectPicture::Banner, "media/b.bmp")); },
         [](const Manifest& m) { return m.banner == "media/b.bmp"; }, true},
        {"preview", [](Project& p) { ASSERT_TRUE(SetPicture(p, ProjectPicture::Preview, "media/b.bmp")); },
         [](const Manifest& m) { return m.preview == "media/b.bmp"; }, true},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::unique_ptr<Project>> fresh = Project::CreateUnsaved(root_);
        ASSERT_TRUE(fresh);
        Project& p = **fresh;
        ASSERT_TRUE(AddSlides(p, 0, {"media/a.jpg", "media/b.bmp", "media/c.png"}));
        p.UndoStack().clear();
        c.edit(p);
        // The starting state is captured by undoing and redoing once, which also shows a single
        // undo goes back over the whole edit.
        const Manifest before = [&] {
            Project& q = p;
            q.UndoStack().undo();
            Manifest m = q.Content();
            q.UndoStack().redo();
            return m;
        }();
        EXPECT_EQ(p.UndoStack().count(), 1);
        EXPECT_TRUE(p.IsModified());
        EXPECT_TRUE(c.done(p.Content()));
        const Manifest after = p.Content();
        p.UndoStack().undo();
        EXPECT_TRUE(p.Content() == before);
        EXPECT_FALSE(c.done(p.Content()));
        p.UndoStack().redo();
        EXPECT_TRUE(p.Content() == after);
        // Setting a value the manifest already holds must leave both the content and the stack
        // count as they were.
        if (c.again) {
            c.edit(p);
            EXPECT_TRUE(p.Content() == after);
            EXPECT_EQ(p.UndoStack().count(), 1);
        }
        // Removes the working folder before the next case makes a new one under the same root.
        p.DiscardUnsaved();
    }
}

TEST_F(ProjectTest, AChangeSaysWhatAndWhichSlideRows) {
    std::vector<ProjectChange> changes;
    QObject::connect(project_.get(), &Project::changed,
                     [&](const ProjectChange& c) { changes.push_back(c); });
    // With three slides, row 7 doesn't exist and is dropped, and the reported rows come out sorted
    // as 0, 2. A field change is not a change to the slide list.
    ASSERT_TRUE(SetSlideField(*project_, {2, 0, 7}, "Caption", QString("Hi")));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].Touches(ProjectChange::Slides));
    EXPECT_FALSE(changes[0].slideListChanged);
    EXPECT_EQ(changes[0].slideRows, (std::vector<int>{0, 2}));
    changes.clear();
    // A move changes the slide list itself.
    MoveSlides(*project_, {0}, 3);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].slideListChanged);
    changes.clear();
    // A header field touches the show, not the slides.
    ASSERT_TRUE(SetHeaderField(*project_, "EffectSpeed", int64_t(3)));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].Touches(ProjectChange::Show));
    EXPECT_FALSE(changes[0].Touches(ProjectChange::Slides));
}

struct BadField {
    const char* field;
    FieldValue value;
};

// Each value is refused without pushing a command. Refused cases cover wrong types, computed or
// unknown fields, out-of-range numbers, characters outside Windows-1252 and captions longer than
// 251 characters.
TEST_F(ProjectTest, AFieldRefusesWhatItCannotHoldAndChangesNothing) {
    const BadField slideCases[] = {
        {"NoSuchField", int64_t(1)},
        {"Start", int64_t(1)},                       // computed
        {"Caption", int64_t(1)},                     // a text
        {"ItemSeconds", QString("5")},               // a number
        {"CaptionColor", int64_t(-1)},               // out of range
        {"Caption", QString("snow ☃")},              // not in Windows-1252
        {"Caption", QString(252, QLatin1Char('x'))}, // too long
    };
    for (const BadField& c : slideCases) {
        EXPECT_FALSE(SetSlideField(*project_, {0, 1}, c.field, c.value)) << c.field;
    }
    EXPECT_FALSE(SetHeaderField(*project_, "SlideCount", int64_t(3)));
    EXPECT_FALSE(SetHeaderField(*project_, "Loop", int64_t(256)));
    EXPECT_FALSE(SetText(*project_, "Nope", "x"));
    EXPECT_FALSE(SetEffects(*project_, {0}));
    // One command for the import in SetUp, none for the refusals.
    EXPECT_EQ(project_->UndoStack().count(), 1); // only the add of SetUp

    // 251 characters of é are accepted, one fewer than the 252 refused above, and é is in
    // Windows-1252.
    ASSERT_TRUE(SetSlideField(*project_, {0}, "Caption", QString(251, QChar(0xe9))));
    Result<FieldValue> caption = SlideField(project_->Content().slides[0], "Caption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(std::get<QString>(*caption), QString(251, QChar(0xe9)));
    Result<FieldValue> seconds = HeaderField(project_->Content(), "Seconds");
    ASSERT_TRUE(seconds);
    // Seconds in a fresh project reads 5.
    EXPECT_EQ(std::get<int64_t>(*seconds), 5);
}

// The position counts rows of the list before the move, and moved rows keep their list order, not
// the order they were given in. Worked case: rows 4 and 1 of a b c a b go before old row 3, which
// gives a c b b a.
TEST_F(ProjectTest, MovingRowsKeepsTheirOrder) {
    struct MoveCase {
        std::vector<int> rows;
        int position;
        QStringList order;
    };
    // A position of -1 appends at the end.
    ASSERT_TRUE(AddSlides(*project_, -1, {"media/a.jpg", "media/b.bmp"})); // a b c a b
    const QStringList start = SlideFiles(*project_);
    const MoveCase cases[] = {
        {{0}, 5, {"media/b.bmp", "media/c.png", "media/a.jpg", "media/b.bmp", "media/a.jpg"}},
        {{3, 4}, 0, {"media/a.jpg", "media/b.bmp", "media/a.jpg", "media/b.bmp", "media/c.png"}},
        {{4, 1}, 3, {"media/a.jpg", "media/c.png", "media/b.bmp", "media/b.bmp", "media/a.jpg"}},
        {{1, 2}, 2, {"media/a.jpg", "media/b.bmp", "media/c.png", "media/a.jpg", "media/b.bmp"}},
    };
    for (const MoveCase& c : cases) {
        MoveSlides(*project_, c.rows, c.position);
        EXPECT_EQ(SlideFiles(*project_), c.order);
        // Moving rows 1 and 2 before old row 2 leaves the list as it was, so there is nothing to
        // undo.
        if (c.order != start) {
            project_->UndoStack().undo();
        }
        EXPECT_EQ(SlideFiles(*project_), start);
    }
}

TEST_F(ProjectTest, SortingByDateTakenPutsUndatedPhotosLastByName) {
    // Photos named against their dates: the camera's date decides, the original date
    // before the digitised one, and photos without one follow in name order.
    struct Photo {
        const char* name;
        testing::ExifFields exif;
    };
    // 3-early has a later file date but an earlier original date, and the original date decides.
    // 4-middle has only a digitised date. The two undated photos follow the dated ones in name
    // order, 0 before 2.
    const Photo photos[] = {
        {"1-late.jpg", {.DateTimeOriginal = "2024:08:02 09:00:00"}},
        {"2-undated.jpg", {}},
        {"3-early.jpg", {.DateTime = "2030:01:01 00:00:00", .DateTimeOriginal = "2023:05:01 18:30:00"}},
        {"0-undated.jpg", {}},
        {"4-middle.jpg", {.DateTimeDigitized = "2024:01:15 12:00:00"}},
    };
    QStringList files;
    for (const Photo& photo : photos) {
        const QString path = dir_.filePath(QStringLiteral("dated/") + photo.name);
        ASSERT_TRUE(
            WriteFile(path, testing::WithExif(testing::Jpeg(testing::QuarterImage(16, 16)), photo.exif)));
        files << path;
    }
    Result<std::unique_ptr<Project>> made = Project::CreateUnsaved(root_);
    ASSERT_TRUE(made) << made.error().Text();
    Project& p = **made;
    // A list of files is added in the order given, not sorted, as the undo below shows with 1-late
    // first.
    ASSERT_TRUE(AddSlideFiles(p, 0, files));
    SortSlides(p, SlideOrder::ByDateTaken);
    EXPECT_EQ(SlideFiles(p), (QStringList{"media/3-early.jpg", "media/4-middle.jpg", "media/1-late.jpg",
                                          "media/0-undated.jpg", "media/2-undated.jpg"}));
    p.UndoStack().undo();
    EXPECT_EQ(SlideFiles(p).first(), QStringLiteral("media/1-late.jpg"));
}

// Slides 0, 1 and 2 use masks 0, 1 and 2. Removing mask 1 is one command: slide 1 loses its mask
// (-1), and slide 2 moves down from index 2 to 1. Undo restores all three masks and both indices.
TEST_F(ProjectTest, RemovingAMaskTakesItFromItsSlidesAndRenumbersTheRest) {
    ASSERT_TRUE(WritePicture(project_->AbsolutePath("media/m0.png"), 0xffffff));
    ASSERT_TRUE(WritePicture(project_->AbsolutePath("media/m1.png"), 0xffffff));
    ASSERT_TRUE(WritePicture(project_->AbsolutePath("media/m2.bmp"), 0xffffff));
    ASSERT_TRUE(AddMasks(*project_, {"media/m0.png", "media/m1.png", "media/m2.bmp"}));
    ASSERT_TRUE(SetSlideField(*project_, {0}, "MaskIndex", int64_t(0)));
    ASSERT_TRUE(SetSlideField(*project_, {1}, "MaskIndex", int64_t(1)));
    ASSERT_TRUE(SetSlideField(*project_, {2}, "MaskIndex", int64_t(2)));
    const int count = project_->UndoStack().count();
    RemoveMasks(*project_, {1});
    EXPECT_EQ(project_->UndoStack().count(), count + 1);
    const Manifest& m = project_->Content();
    ASSERT_EQ(m.masks.size(), 2u);
    EXPECT_EQ(m.masks[1].file, "media/m2.bmp");
    EXPECT_EQ(m.slides[0].record.MaskIndex, 0);
    EXPECT_EQ(m.slides[1].record.MaskIndex, -1);
    EXPECT_EQ(m.slides[2].record.MaskIndex, 1);
    project_->UndoStack().undo();
    EXPECT_EQ(project_->Content().masks.size(), 3u);
    EXPECT_EQ(project_->Content().slides[1].record.MaskIndex, 1);
    EXPECT_EQ(project_->Content().slides[2].record.MaskIndex, 2);
}

// c.png is named by slide 2 from SetUp, by slide 3 added here and by the background. Missing lists
// the background first, then the slides in order.
TEST_F(ProjectTest, AMissingFileIsReportedAndRelocatedForEveryItemThatNamedIt) {
    ASSERT_TRUE(AddSlides(*project_, -1, {"media/c.png"}));
    ASSERT_TRUE(SetPicture(*project_, ProjectPicture::Background, "media/c.png"));
    ASSERT_TRUE(QFile::remove(project_->AbsolutePath("media/c.png")));
    const std::vector<MissingFile> missing = project_->Missing();
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_EQ(missing[0].item, (ItemRef{Section::Background, 0}));
    EXPECT_EQ(missing[1].item, (ItemRef{Section::Slide, 2}));
    EXPECT_EQ(missing[1].item.Name(), "slide 3");
    EXPECT_EQ(missing[2].path, "media/c.png");

    ASSERT_TRUE(WritePicture(dir_.filePath("found/c-again.png"), 0x123456));
    // Relocating one item copies the found file into media/ under its own name. Every item that
    // named the old path is then pointed at it, the background included.
    ASSERT_TRUE(project_->Relocate(missing[1].item, dir_.filePath("found/c-again.png")));
    EXPECT_TRUE(project_->Missing().empty());
    EXPECT_EQ(project_->Content().slides[2].file, "media/c-again.png");
    EXPECT_EQ(project_->Content().background, "media/c-again.png");
    project_->UndoStack().undo();
    EXPECT_EQ(project_->Missing().size(), 3u);
    // A slide row that doesn't exist can't be relocated.
    EXPECT_FALSE(project_->Relocate({Section::Slide, 9}, dir_.filePath("found/c-again.png")));
}

TEST_F(ProjectTest, AnAutosaveIsWrittenAfterChangesRecoveredAndGoneOnceSaved) {
    // A saved project, so the autosave sits beside a real manifest that it can be newer than.
    ASSERT_TRUE(project_->SaveAs(dir_.filePath("saved")));
    const QString folder = project_->Folder();
    // With a 1 ms delay, the write happens from the event loop after the edit, which the wait
    // below lets run.
    Autosave autosave(*project_, std::chrono::milliseconds(1));
    ASSERT_TRUE(SetText(*project_, "Title", "Recovered"));
    bool written = false;
    QObject::connect(&autosave, &Autosave::written, [&](bool ok, const QString&) { written = ok; });
    testing::WaitFor(&autosave, &Autosave::written); // the debounced write, from the event loop
    EXPECT_TRUE(written);
    EXPECT_TRUE(HasNewerAutosave(folder));

    // Opening with true reads the autosave, which counts as modified. Opening plainly reads the
    // saved manifest, whose name is the folder's because no title was saved.
    Result<std::unique_ptr<Project>> recovered = Project::Open(folder, true);
    ASSERT_TRUE(recovered) << recovered.error().Text();
    EXPECT_EQ((*recovered)->Name(), "Recovered");
    EXPECT_TRUE((*recovered)->IsModified());
    Result<std::unique_ptr<Project>> saved = Project::Open(folder);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)->Name(), "saved");

    // Undoing back to the saved state leaves no newer autosave.
    project_->UndoStack().undo(); // back to the saved state: nothing to recover
    EXPECT_FALSE(HasNewerAutosave(folder));
    ASSERT_TRUE(SetText(*project_, "Title", "Again"));
    // Flush writes at once, without waiting for the delay.
    ASSERT_TRUE(autosave.Flush());
    EXPECT_TRUE(HasNewerAutosave(folder));
    // Saving removes the autosave file.
    ASSERT_TRUE(project_->Save());
    EXPECT_FALSE(QFileInfo::exists(AutosavePath(folder)));
}

// Of the two working folders under root_, only the one with an autosave is offered. The autosave
// file outlives its Autosave object, and the recovered project stays unsaved. Discarding it
// removes the folder, so nothing is left to recover.
TEST_F(ProjectTest, WorkingFoldersWithAnAutosaveAreOfferedForRecovery) {
    Result<std::unique_ptr<Project>> other = Project::CreateUnsaved(root_);
    ASSERT_TRUE(other);
    {
        Autosave autosave(*project_);
        ASSERT_TRUE(autosave.Flush());
    }
    const QStringList found = RecoverableWorkingFolders(root_);
    EXPECT_EQ(found, QStringList{project_->Folder()});
    Result<std::unique_ptr<Project>> recovered = Project::Open(found[0], true);
    ASSERT_TRUE(recovered);
    EXPECT_TRUE((*recovered)->IsUnsaved());
    EXPECT_EQ(SlideFiles(**recovered), SlideFiles(*project_));
    (*recovered)->DiscardUnsaved();
    EXPECT_FALSE(QFileInfo::exists(found[0]));
    EXPECT_TRUE(RecoverableWorkingFolders(root_).isEmpty());
}

} // namespace
} // namespace tessaviro::studio
