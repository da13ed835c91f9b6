/*
 * Turns each user action on a project into one undoable step: the public functions check their
 * input, work out the new value of every manifest part they touch, and hand those values to an
 * Edit. Edit compares each new value with the current one and adds a child command only for what
 * differs. Push puts the parent command on the project's undo stack, which runs redo at once and
 * applies the children in order. Until then the project is untouched. Each child reaches the
 * manifest only through ProjectEditor and emits its own ProjectChange both when applied and when
 * undone.
 */
#include "core/ProjectEdits.h"

#include "core/FileImport.h"
#include "core/MediaKinds.h"
#include "core/PhotoInfo.h"
#include "package/Cp1252.h"
#include "package/PackageFields.h"

#include <QFileInfo>
#include <QUndoCommand>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace tessaviro::studio {

// The edits' one way into the project's content.
class ProjectEditor {
public:
    // Project grants this class friendship so that the commands here can reach its private
    // MutableContent and NotifyChanged without giving that access to all callers.
    static Manifest& Content(Project& project) { return project.MutableContent(); }
    static void Notify(Project& project, const ProjectChange& change) { project.NotifyChanged(change); }
};

namespace {

// Edit::Set uses this to skip parts whose new value equals the current one, so an action that
// changes nothing leaves no step on the undo stack.
template <class T>
bool Same(const T& a, const T& b) {
    return a == b;
}
// The texts have no == of their own.
bool Same(const ExtraData& a, const ExtraData& b) {
    // Two ExtraData values count as equal when every text string and the effect list match.
    return a.Strings() == b.Strings() && a.Effect == b.Effect;
}

// One part of the manifest replaced as a whole (the slide list, the header...).
template <class T>
class PartCommand : public QUndoCommand {
public:
    // before_ is read from the project when the command is built. This is the value before the
    // edit, because the children of an Edit are only applied after Push.
    PartCommand(Project& project, T Manifest::*part, T after, ProjectChange change, QUndoCommand* parent)
        : QUndoCommand(parent), project_(project), part_(part),
          before_(ProjectEditor::Content(project).*part), after_(std::move(after)),
          change_(std::move(change)) {}

    // Both directions assign the whole part and send the same change, so a view reloads that part
    // after an undo as well as after a redo.
    void redo() override { Apply(after_); }
    void undo() override { Apply(before_); }

private:
    // The value is copied into the manifest and kept in the command, so the command can redo or
    // undo any number of times.
    void Apply(const T& value) {
        ProjectEditor::Content(project_).*part_ = value;
        ProjectEditor::Notify(project_, change_);
    }

    Project& project_;
    T Manifest::*part_;
    T before_, after_;
    ProjectChange change_;
};

// Some slides' records changed in place: a view updates only those rows.
class SlideRowsCommand : public QUndoCommand {
public:
    // Every row must be a valid index into the current slides, and after must hold one record per
    // row, in the same order. Edit::SetSlideRows gives it rows that already differ from what is
    // stored.
    SlideRowsCommand(Project& project, std::vector<int> rows, std::vector<ManifestItem> after,
                     QUndoCommand* parent)
        : QUndoCommand(parent), project_(project), rows_(std::move(rows)), after_(std::move(after)) {
        // The old records of just these rows are kept, so undo restores them without copying the
        // whole slide list.
        for (int row : rows_) {
            before_.push_back(ProjectEditor::Content(project).slides[size_t(row)]);
        }
    }

    void redo() override { Apply(after_); }
    void undo() override { Apply(before_); }

private:
    // Sends a Slides change with slideListChanged left false, so a view updates only the listed
    // rows and does not reload the list.
    void Apply(const std::vector<ManifestItem>& items) {
        std::vector<ManifestItem>& slides = ProjectEditor::Content(project_).slides;
        for (size_t i = 0; i < rows_.size(); ++i) {
            slides[size_t(rows_[i])] = items[i];
        }
        ProjectChange change;
        change.parts = ProjectChange::Slides;
        change.slideRows = rows_;
        ProjectEditor::Notify(project_, change);
    }

    Project& project_;
    std::vector<int> rows_;
    std::vector<ManifestItem> before_, after_;
};

// One user action: the parts it changes, pushed as one command (nothing when nothing
// changes).
class Edit {
public:
    // The parent command carries the undo text. Until Push it is owned here, so an early return
    // that drops the Edit also deletes every child and changes nothing.
    Edit(Project& project, const QString& text)
        : project_(project), command_(std::make_unique<QUndoCommand>(text)) {}

    // While an Edit is being built this is still the content before the action, since no child has
    // run yet. Each Set therefore compares against the original value, not against an earlier Set
    // in the same Edit.
    const Manifest& Content() const { return ProjectEditor::Content(project_); }

    template <class T>
    void Set(T Manifest::*part, T value, ProjectChange change) {
        // An unchanged part adds no child. If every part is unchanged, Push does nothing.
        if (Same(Content().*part, value)) {
            return;
        }
        // The parent command takes ownership of the child through the QUndoCommand parent pointer.
        // The parent's redo runs the children in the order they were added, and its undo runs them
        // in reverse.
        new PartCommand<T>(project_, part, std::move(value), std::move(change), command_.get());
        ++parts_;
    }

    // Any replacement of the whole slide list is flagged as a list change, so views reload all
    // rows even when only the order differs.
    void SetSlides(std::vector<ManifestItem> slides) {
        ProjectChange change{ProjectChange::Slides, true, {}};
        Set(&Manifest::slides, std::move(slides), change);
    }

    // Keeps only the rows whose record really differs. For example, rows {0,1,2} where only row 1
    // changed give a command for row 1 alone, and a view repaints just that row.
    void SetSlideRows(std::vector<int> rows, std::vector<ManifestItem> items) {
        std::vector<int> changedRows;
        std::vector<ManifestItem> changedItems;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!(Content().slides[size_t(rows[i])] == items[i])) {
                changedRows.push_back(rows[i]);
                changedItems.push_back(std::move(items[i]));
            }
        }
        if (!changedRows.empty()) {
            new SlideRowsCommand(project_, std::move(changedRows), std::move(changedItems), command_.get());
            ++parts_;
        }
    }

    // Releasing hands the command to the undo stack, which owns it and calls redo immediately.
    // With no parts, the unique_ptr deletes the empty command when the Edit goes out of scope.
    void Push() {
        if (parts_ > 0) {
            project_.UndoStack().push(command_.release());
        }
    }

private:
    Project& project_;
    std::unique_ptr<QUndoCommand> command_;
    int parts_ = 0;
};

// The layout fields: computed by the writer, never set by a person.
constexpr std::array<std::string_view, 12> kComputedHeaderFields = {
    "DataSize",         "SlideCount",           "MelodyCount",     "MaskCount",
    "SlideTableSize",   "BackgroundStoredSize", "BackgroundSize",  "MaskTableSize",
    "PreviewImageSize", "MelodySectionSize",    "BannerImageSize", "FlashPlayerSize"};
// The writer fills these per-item layout fields and the header ones above. SetSlideField and
// SetHeaderField reject them by name even though the record has them.
constexpr std::array<std::string_view, 3> kComputedItemFields = {"Start", "Size", "StoredSize"};

// A linear search, which is enough for arrays of a dozen names.
template <size_t N>
bool IsOneOf(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Fail takes a std::string, so field names given as string_view are copied into one.
std::string Name(std::string_view field) {
    return std::string(field);
}

// The most bytes a text field stores.
template <class Record>
size_t TextCapacity(const RecordField<Record>& row) {
    // A ShortText field stores one byte less than its width: with width 32 it holds at most 31
    // bytes. Any other text kind can use the full width.
    return size_t(row.type.kind == FieldKind::ShortText ? row.type.width - 1 : row.type.width);
}

// The text is checked before it is stored, in two steps: first it must encode to Windows-1252,
// then it must fit. Because that encoding uses one byte per character, the byte limit is also the
// character limit given in the message.
Result<std::string> StoredText(const QString& text, size_t capacity, std::string_view field) {
    std::optional<std::string> bytes = Utf8ToCp1252(text.toStdString());
    if (!bytes) {
        return Fail(Name(field), "holds a character the saver cannot store (Windows-1252 only)");
    }
    if (bytes->size() > capacity) {
        return Fail(Name(field), "longer than " + std::to_string(capacity) + " characters");
    }
    return std::move(*bytes);
}

// A null row means the name matched no field in the record layout. A field that yields neither a
// number nor a text is reported the same way.
template <class Record>
Result<FieldValue> ReadField(const Record& record, const RecordField<Record>* row, std::string_view field) {
    if (row == nullptr) {
        return Fail(Name(field), "no such field");
    }
    // The number is tried first, so a field that reads as a number never comes back as text. Text
    // is converted from Windows-1252 to a QString.
    if (const std::optional<int64_t> number = ReadNumber(record, *row)) {
        return FieldValue(*number);
    }
    if (const std::string* text = ReadText(record, *row)) {
        return FieldValue(QString::fromStdString(Cp1252ToUtf8(*text)));
    }
    return Fail(Name(field), "no such field");
}

template <class Record>
Status WriteField(Record& record, const RecordField<Record>& row, const FieldValue& value,
                  std::string_view field) {
    // The variant decides the path: an int64_t must go to a numeric field and must be accepted by
    // WriteNumber. Any other value is a QString and must go to a text field.
    if (const int64_t* number = std::get_if<int64_t>(&value)) {
        if (!row.IsNumber()) {
            return Fail(Name(field), "takes a text");
        }
        if (!WriteNumber(record, row, *number)) {
            return Fail(Name(field), std::to_string(*number) + " is out of range");
        }
        return {};
    }
    // The text path runs the same encoding and length checks as StoredText, using the capacity of
    // this particular field.
    if (!row.IsText()) {
        return Fail(Name(field), "takes a number");
    }
    Result<std::string> text = StoredText(std::get<QString>(value), TextCapacity(row), field);
    if (!text) {
        return text.error();
    }
    WriteText(record, row, std::move(*text));
    return {};
}

// The rows that exist, each once, in order.
template <class T>
std::vector<int> ValidRows(const std::vector<T>& list, const std::vector<int>& rows) {
    // The std::set drops duplicates and sorts the result. For a list of 4, rows {5,2,2,-1} become
    // {2}. The sorted order is what lets the callers use binary_search.
    std::set<int> unique;
    for (int row : rows) {
        if (row >= 0 && size_t(row) < list.size()) {
            unique.insert(row);
        }
    }
    return {unique.begin(), unique.end()};
}

template <class T>
std::vector<T> Inserted(std::vector<T> list, int position, std::vector<T> items) {
    // A negative position appends, and a position past the end is clamped to the end. The list is
    // taken by value and returned changed, so the caller's copy is untouched.
    const size_t at = position < 0 ? list.size() : std::min(size_t(position), list.size());
    list.insert(list.begin() + std::ptrdiff_t(at), std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
    return list;
}

template <class T>
std::vector<T> Removed(const std::vector<T>& list, const std::vector<int>& rows) {
    // Invalid and repeated rows are ignored. The rest of the items keep their order.
    const std::vector<int> valid = ValidRows(list, rows);
    std::vector<T> kept;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!std::binary_search(valid.begin(), valid.end(), int(i))) {
            kept.push_back(list[i]);
        }
    }
    return kept;
}

template <class T>
std::vector<T> Moved(const std::vector<T>& list, const std::vector<int>& rows, int position) {
    // The moved items keep their original relative order whatever order the rows were given in.
    const std::vector<int> valid = ValidRows(list, rows);
    std::vector<T> moving;
    for (int row : valid) {
        moving.push_back(list[size_t(row)]);
    }
    // The position is counted in the list before removal, so it is moved up by the number of moved
    // rows above it. Example: list 0..4, rows {1,3}, position 4 gives before=2 and at=2. The list
    // [0,2,4] then becomes [0,2,1,3,4], with both rows placed just before the old row 4. A
    // negative position or one at or past the end appends.
    const int before =
        int(std::count_if(valid.begin(), valid.end(), [&](int row) { return row < position; }));
    const int at = position < 0 || size_t(position) >= list.size() ? -1 : position - before;
    return Inserted(Removed(list, valid), at, std::move(moving));
}

// Pictures stored without compression of their own shrink a lot in the package; the
// rest (JPEG, PNG, GIF, clips) would only cost time.
bool WorthCompressing(const QString& file) {
    // The suffix is matched without regard to case, so "PHOTO.BMP" counts as well.
    static const QStringList kRaw = {QStringLiteral("bmp"), QStringLiteral("ico"), QStringLiteral("wmf"),
                                     QStringLiteral("emf"), QStringLiteral("tif"), QStringLiteral("tiff")};
    return kRaw.contains(QFileInfo(file).suffix().toLower());
}

// A melody is never marked for compression. Only its file and extension are set; the rest of the
// record keeps its defaults.
ManifestItem NewMelody(const QString& file) {
    ManifestItem item;
    item.file = file;
    item.record.Ext = PackageExtension(file);
    return item;
}

// The compression flag follows the same suffix rule as slides.
ManifestMask NewMask(const QString& file) {
    ManifestMask mask;
    mask.file = file;
    mask.compressed = WorthCompressing(file);
    const QString suffix = QFileInfo(file).suffix().toLower();
    // A png suffix gives MaskType 1, gif gives 2, and any other suffix gives 0.
    mask.record.MaskType = suffix == QLatin1String("png") ? 1 : suffix == QLatin1String("gif") ? 2 : 0;
    return mask;
}

// Gives "a slide" for 1 and "3 slides" for 3. Zero reads "0 slides".
QString Count(size_t n, const char* one, const char* many) {
    return n == 1 ? QString::fromLatin1(one)
                  : QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(many);
}

// The paths as they now lie inside the project folder, in the order the import returned them.
// These are the paths that go into the manifest.
QStringList ImportedPaths(const ImportResult& result) {
    QStringList files;
    for (const ImportedFile& f : result.files) {
        files << f.relative;
    }
    return files;
}

// Edits to single parts use these. Only the slide edits build their own change with row details.
const ProjectChange kShow{ProjectChange::Show, false, {}};
const ProjectChange kTexts{ProjectChange::Texts, false, {}};
const ProjectChange kMelodies{ProjectChange::Melodies, false, {}};
const ProjectChange kMasks{ProjectChange::Masks, false, {}};
const ProjectChange kPictures{ProjectChange::Pictures, false, {}};

using TextMember = std::string ExtraData::*;
// Maps each text name that callers use to its member of ExtraData. Text and SetText both look
// names up here.
constexpr std::pair<std::string_view, TextMember> kTexts_[] = {
    {"Title", &ExtraData::Title},       {"AboutText", &ExtraData::AboutText},
    {"WebLink", &ExtraData::WebLink},   {"F1link", &ExtraData::F1link},
    {"Exitlink", &ExtraData::Exitlink}, {"Bannerlink", &ExtraData::Bannerlink},
    {"License", &ExtraData::License},   {"Readme", &ExtraData::Readme},
};
// The byte limit for these texts, which have no record width of their own.
constexpr size_t kMaxTextBytes = 65535;

// Returns a null member pointer for an unknown name. Both callers check for it before
// dereferencing.
TextMember FindText(std::string_view name) {
    for (const auto& [n, member] : kTexts_) {
        if (n == name) {
            return member;
        }
    }
    return nullptr;
}

} // namespace

// Unlike a melody, a slide's compression flag follows WorthCompressing. All other record fields
// keep their defaults.
ManifestItem NewSlide(const QString& file) {
    ManifestItem item;
    item.file = file;
    item.compressed = WorthCompressing(file);
    item.record.Ext = PackageExtension(file);
    return item;
}

// These two look up the field in the item layout or the header layout. An unknown name fails with
// "no such field".
Result<FieldValue> SlideField(const ManifestItem& slide, std::string_view field) {
    return ReadField(slide.record, FindItemField(field), field);
}

Result<FieldValue> HeaderField(const Manifest& manifest, std::string_view field) {
    return ReadField(manifest.header, FindHeaderField(field), field);
}

// Writes the same value into the named field of every valid row, all in one undo step.
Status SetSlideField(Project& project, const std::vector<int>& rows, std::string_view field,
                     const FieldValue& value) {
    const ItemField* row = FindItemField(field);
    // A name that does exist but is computed by the writer is refused with the same message as an
    // unknown name.
    if (row == nullptr || IsOneOf(kComputedItemFields, field)) {
        return Fail(Name(field), "no slide field of that name");
    }
    Edit edit(project,
              QStringLiteral("Set %1").arg(QString::fromLatin1(field.data(), qsizetype(field.size()))));
    // Out-of-range and repeated rows are dropped quietly. If no row is left, nothing is pushed and
    // the call still succeeds.
    const std::vector<int> valid = ValidRows(edit.Content().slides, rows);
    std::vector<ManifestItem> items;
    for (int r : valid) {
        ManifestItem item = edit.Content().slides[size_t(r)];
        // The first row that refuses the value ends the call. The Edit is dropped, so none of the
        // rows change.
        if (Status s = WriteField(item.record, *row, value, field); !s) {
            return s;
        }
        items.push_back(std::move(item));
    }
    // Rows that already held the value are filtered out here, so only the rows that really change
    // are reported.
    edit.SetSlideRows(valid, std::move(items));
    edit.Push();
    return {};
}

// Works like SetSlideField but on a copy of the header. The whole header is then replaced as one
// part and announced as a Show change.
Status SetHeaderField(Project& project, std::string_view field, const FieldValue& value) {
    const tessaviro::HeaderField* row = FindHeaderField(field);
    if (row == nullptr || IsOneOf(kComputedHeaderFields, field)) {
        return Fail(Name(field), "no setting of that name");
    }
    Edit edit(project,
              QStringLiteral("Set %1").arg(QString::fromLatin1(field.data(), qsizetype(field.size()))));
    // A copy is edited so that a failed write leaves the project's header as it was.
    PackageHeader header = edit.Content().header;
    if (Status s = WriteField(header, *row, value, field); !s) {
        return s;
    }
    edit.Set(&Manifest::header, std::move(header), kShow);
    edit.Push();
    return {};
}

// Stored bytes are Windows-1252 and are converted for display. An unknown name fails instead of
// giving an empty text.
Result<QString> Text(const Manifest& manifest, std::string_view name) {
    const TextMember member = FindText(name);
    if (member == nullptr) {
        return Fail(Name(name), "no text of that name");
    }
    return QString::fromStdString(Cp1252ToUtf8(manifest.extra.*member));
}

// The text is checked before any Edit exists, so a rejected text creates no command at all.
Status SetText(Project& project, std::string_view name, const QString& text) {
    const TextMember member = FindText(name);
    if (member == nullptr) {
        return Fail(Name(name), "no text of that name");
    }
    // Every named text shares the 65535-byte limit.
    Result<std::string> bytes = StoredText(text, kMaxTextBytes, name);
    if (!bytes) {
        return bytes.error();
    }
    Edit edit(project,
              QStringLiteral("Set %1").arg(QString::fromLatin1(name.data(), qsizetype(name.size()))));
    ExtraData extra = edit.Content().extra;
    extra.*member = std::move(*bytes);
    edit.Set(&Manifest::extra, std::move(extra), kTexts);
    edit.Push();
    return {};
}

// Every effect must lie in 1 to 116, or nothing changes. An empty list is accepted and clears the
// effects.
Status SetEffects(Project& project, const std::vector<uint8_t>& effects) {
    for (uint8_t effect : effects) {
        if (effect < 1 || effect > 116) {
            return Fail("Effect", std::to_string(effect) + " is no transition (1 to 116)");
        }
    }
    Edit edit(project, QStringLiteral("Choose transitions"));
    ExtraData extra = edit.Content().extra;
    extra.Effect = effects;
    edit.Set(&Manifest::extra, std::move(extra), kTexts);
    edit.Push();
    return {};
}

// All files are checked first, and one unsupported file refuses the whole batch. An empty list
// inserts nothing, so Same finds no change and nothing is pushed.
Status AddSlides(Project& project, int position, const QStringList& files) {
    std::vector<ManifestItem> items;
    for (const QString& file : files) {
        if (SlideKindOfFile(file) == MediaKind::Unsupported) {
            return Fail(file.toStdString(), "not a picture, clip or Flash movie");
        }
        items.push_back(NewSlide(file));
    }
    Edit edit(project, QStringLiteral("Add %1").arg(Count(items.size(), "a slide", "slides")));
    // The paths are stored exactly as given. Callers with files from outside the folder go through
    // AddSlideFiles, which imports them first.
    edit.SetSlides(Inserted(edit.Content().slides, position, std::move(items)));
    edit.Push();
    return {};
}

// The files are planned and imported into the project folder first. Their new relative paths are
// then added as slides. If adding fails, the caller gets that error and not the import result.
Result<ImportResult> AddSlideFiles(Project& project, int position, const QStringList& paths) {
    ImportResult result = ImportFiles(project.Folder(), PlanImport(paths, ImportRole::Slides));
    if (Status s = AddSlides(project, position, ImportedPaths(result)); !s) {
        return s.error();
    }
    return result;
}

// The label counts only the rows that exist, the same filtering that Removed applies.
void RemoveSlides(Project& project, const std::vector<int>& rows) {
    Edit edit(project,
              QStringLiteral("Remove %1")
                  .arg(Count(ValidRows(project.Content().slides, rows).size(), "a slide", "slides")));
    edit.SetSlides(Removed(edit.Content().slides, rows));
    edit.Push();
}

// See Moved for how the position is read when the moved rows lie above it.
void MoveSlides(Project& project, const std::vector<int>& rows, int position) {
    Edit edit(project, QStringLiteral("Move %1").arg(
                           Count(ValidRows(project.Content().slides, rows).size(), "a slide", "slides")));
    edit.SetSlides(Moved(edit.Content().slides, rows, position));
    edit.Push();
}

// When sorting by date taken, dated pictures come first, oldest first. Undated slides follow, and
// clips and other kinds are never read for a date. Ties and undated slides are ordered by file
// name. If the order comes out the same, nothing is pushed.
void SortSlides(Project& project, SlideOrder order) {
    Edit edit(project, order == SlideOrder::ByName ? QStringLiteral("Sort slides by name")
                                                   : QStringLiteral("Sort slides by date taken"));
    struct Keyed {
        ManifestItem item;
        QString name;
        std::optional<QDateTime> taken;
    };
    std::vector<Keyed> keyed;
    for (const ManifestItem& item : edit.Content().slides) {
        Keyed k{item, QFileInfo(item.file).fileName(), std::nullopt};
        // Photo data is read from the file on disk through its absolute path, so a missing file
        // just counts as undated.
        if (order == SlideOrder::ByDateTaken && SlideKindOfFile(item.file) == MediaKind::Picture) {
            k.taken = ReadPhotoInfo(project.AbsolutePath(item.file)).Taken;
        }
        keyed.push_back(std::move(k));
    }
    // Both sides have a date or both lack one past the first test, so the second test dereferences
    // b.taken only when it is set. stable_sort keeps the current order for slides that compare
    // equal.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.taken.has_value() != b.taken.has_value()) {
            return a.taken.has_value();
        }
        if (a.taken && *a.taken != *b.taken) {
            return *a.taken < *b.taken;
        }
        return CompareFileNames(a.name, b.name) < 0;
    });
    std::vector<ManifestItem> slides;
    for (Keyed& k : keyed) {
        slides.push_back(std::move(k.item));
    }
    edit.SetSlides(std::move(slides));
    edit.Push();
}

// Same checks and all-or-nothing rule as AddSlides. A melody change carries no row details, so
// views reload the whole melody list.
Status AddMelodies(Project& project, int position, const QStringList& files) {
    std::vector<ManifestItem> items;
    for (const QString& file : files) {
        if (!IsMelodyFile(file)) {
            return Fail(file.toStdString(), "not a kind of melody the saver plays");
        }
        items.push_back(NewMelody(file));
    }
    Edit edit(project, QStringLiteral("Add %1").arg(Count(items.size(), "a melody", "melodies")));
    edit.Set(&Manifest::melodies, Inserted(edit.Content().melodies, position, std::move(items)), kMelodies);
    edit.Push();
    return {};
}

// The melody counterpart of AddSlideFiles, with files planned in the melody role.
Result<ImportResult> AddMelodyFiles(Project& project, int position, const QStringList& paths) {
    ImportResult result = ImportFiles(project.Folder(), PlanImport(paths, ImportRole::Melodies));
    if (Status s = AddMelodies(project, position, ImportedPaths(result)); !s) {
        return s.error();
    }
    return result;
}

// Removing melodies changes no other part: unlike masks, slides hold no reference to them here.
void RemoveMelodies(Project& project, const std::vector<int>& rows) {
    Edit edit(project,
              QStringLiteral("Remove %1")
                  .arg(Count(ValidRows(project.Content().melodies, rows).size(), "a melody", "melodies")));
    edit.Set(&Manifest::melodies, Removed(edit.Content().melodies, rows), kMelodies);
    edit.Push();
}

// Moves melodies with the same position rule as slides.
void MoveMelodies(Project& project, const std::vector<int>& rows, int position) {
    Edit edit(project, QStringLiteral("Move %1").arg(Count(ValidRows(project.Content().melodies, rows).size(),
                                                           "a melody", "melodies")));
    edit.Set(&Manifest::melodies, Moved(edit.Content().melodies, rows, position), kMelodies);
    edit.Push();
}

// Masks must be pictures and are always appended. Appending keeps every slide's MaskIndex pointing
// at the same mask.
Status AddMasks(Project& project, const QStringList& files) {
    std::vector<ManifestMask> masks;
    for (const QString& file : files) {
        if (SlideKindOfFile(file) != MediaKind::Picture) {
            return Fail(file.toStdString(), "not a picture");
        }
        masks.push_back(NewMask(file));
    }
    Edit edit(project, QStringLiteral("Add %1").arg(Count(masks.size(), "a mask", "masks")));
    // A position of -1 makes Inserted append.
    edit.Set(&Manifest::masks, Inserted(edit.Content().masks, -1, std::move(masks)), kMasks);
    edit.Push();
    return {};
}

// Removes masks and renumbers the slides' MaskIndex to match, in one undo step.
void RemoveMasks(Project& project, const std::vector<int>& rows) {
    Edit edit(project, QStringLiteral("Remove %1")
                           .arg(Count(ValidRows(project.Content().masks, rows).size(), "a mask", "masks")));
    // These are the same sorted, valid rows that Removed will drop below, so the renumbering and
    // the removal agree.
    const std::vector<int> gone = ValidRows(edit.Content().masks, rows);
    // Where each old mask lands: -1 for a removed one.
    std::vector<int> newIndex(edit.Content().masks.size(), -1);
    int next = 0;
    for (size_t i = 0; i < newIndex.size(); ++i) {
        if (!std::binary_search(gone.begin(), gone.end(), int(i))) {
            newIndex[i] = next++;
        }
    }
    // Example: with masks 0 to 3 and mask 1 removed, newIndex is [0,-1,1,2]. A slide on mask 3
    // moves to 2, a slide on mask 1 gets -1, and a slide on mask 0 stays unchanged and is dropped
    // by SetSlideRows. Slides whose MaskIndex is negative or out of range are left alone.
    std::vector<int> slideRows;
    std::vector<ManifestItem> slides;
    for (size_t i = 0; i < edit.Content().slides.size(); ++i) {
        const int mask = edit.Content().slides[i].record.MaskIndex;
        if (mask >= 0 && size_t(mask) < newIndex.size()) {
            ManifestItem slide = edit.Content().slides[i];
            slide.record.MaskIndex = newIndex[size_t(mask)];
            slideRows.push_back(int(i));
            slides.push_back(std::move(slide));
        }
    }
    // Both children are built against the content from before the removal. Undo runs them in
    // reverse, so the masks come back before the slide indexes.
    edit.SetSlideRows(std::move(slideRows), std::move(slides));
    edit.Set(&Manifest::masks, Removed(edit.Content().masks, gone), kMasks);
    edit.Push();
}

// The file must be a picture before any Edit is made.
Status SetPicture(Project& project, ProjectPicture which, const QString& file) {
    if (SlideKindOfFile(file) != MediaKind::Picture) {
        return Fail(file.toStdString(), "not a picture");
    }
    switch (which) {
    // The background also sets the header's extension to match, so one undo step restores both the
    // header and the path.
    case ProjectPicture::Background: {
        Edit edit(project, QStringLiteral("Set the background picture"));
        PackageHeader header = edit.Content().header;
        header.BackgroundExt = PackageExtension(file);
        edit.Set(&Manifest::header, std::move(header), kShow);
        edit.Set(&Manifest::background, file, kPictures);
        edit.Push();
        break;
    }
    case ProjectPicture::Banner: {
        Edit edit(project, QStringLiteral("Set the banner"));
        edit.Set(&Manifest::banner, file, kPictures);
        edit.Push();
        break;
    }
    case ProjectPicture::Preview: {
        Edit edit(project, QStringLiteral("Set the preview picture"));
        edit.Set(&Manifest::preview, file, kPictures);
        edit.Push();
        break;
    }
    }
    return {};
}

// The inverse of SetPicture. For the background, the header extension is cleared together with the
// path.
void ClearPicture(Project& project, ProjectPicture which) {
    switch (which) {
    case ProjectPicture::Background: {
        Edit edit(project, QStringLiteral("Remove the background picture"));
        PackageHeader header = edit.Content().header;
        header.BackgroundExt.clear();
        edit.Set(&Manifest::header, std::move(header), kShow);
        edit.Set(&Manifest::background, QString(), kPictures);
        edit.Push();
        break;
    }
    case ProjectPicture::Banner: {
        Edit edit(project, QStringLiteral("Remove the banner"));
        edit.Set(&Manifest::banner, QString(), kPictures);
        edit.Push();
        break;
    }
    case ProjectPicture::Preview: {
        Edit edit(project, QStringLiteral("Remove the preview picture"));
        edit.Set(&Manifest::preview, QString(), kPictures);
        edit.Push();
        break;
    }
    }
}

// Replaces every manifest path equal to from, in every section, in one undo step. Only exact
// matches change.
void ReplaceFilePath(Project& project, QString from, QString to) {
    Edit edit(project, QStringLiteral("Find %1").arg(QFileInfo(from).fileName()));
    // The replacement is done on a full copy. Each part is then handed to Edit, which drops the
    // parts where nothing matched.
    Manifest m = edit.Content();
    const auto replace = [&](QString& path) {
        if (path == from) {
            path = to;
        }
    };
    // The Flash player is included here, though SetPicture and ClearPicture do not reach it.
    for (QString* path : {&m.flashPlayer, &m.preview, &m.banner, &m.background}) {
        replace(*path);
    }
    for (ManifestItem& item : m.slides) {
        replace(item.file);
    }
    for (ManifestMask& mask : m.masks) {
        replace(mask.file);
    }
    for (ManifestItem& item : m.melodies) {
        replace(item.file);
    }
    // These compare against the unchanged content, so only the single paths that matched become
    // children.
    edit.Set(&Manifest::flashPlayer, m.flashPlayer, kPictures);
    edit.Set(&Manifest::preview, m.preview, kPictures);
    edit.Set(&Manifest::banner, m.banner, kPictures);
    edit.Set(&Manifest::background, m.background, kPictures);
    std::vector<int> rows;
    std::vector<ManifestItem> slides;
    // Every row is offered, and SetSlideRows keeps only those whose file changed, so views repaint
    // just those rows.
    for (size_t i = 0; i < m.slides.size(); ++i) {
        rows.push_back(int(i));
        slides.push_back(m.slides[i]);
    }
    edit.SetSlideRows(std::move(rows), std::move(slides));
    // Masks and melodies are replaced as whole parts when any of their files matched.
    edit.Set(&Manifest::masks, m.masks, kMasks);
    edit.Set(&Manifest::melodies, m.melodies, kMelodies);
    edit.Push();
}

} // namespace tessaviro::studio
