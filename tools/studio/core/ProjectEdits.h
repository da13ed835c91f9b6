#pragma once

#include "base/Result.h"
#include "core/FileImport.h"
#include "core/Project.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaviro::studio {

// The edits a person makes, each one command on the project's undo stack (an edit of
// several slides at once is one command, undone at once). Edits that name files take
// paths relative to the project folder, already brought in (FileImport.h); the
// ...Files forms bring them in first, on the calling thread.
//
// Rows out of range are ignored; an edit that changes nothing pushes nothing.

// A field's value as a control holds it: a number (flags 0/1, colours 0x00BBGGRR) or a
// text (stored in Windows-1252).
using FieldValue = std::variant<int64_t, QString>;

// Fields by their names in the package's field tables ("Caption", "ItemSeconds",
// "Seconds", "Loop"...). Fails for an unknown or computed field, a value out of the
// field's range, or a text the field cannot hold.
Result<FieldValue> SlideField(const ManifestItem& slide, std::string_view field);
Result<FieldValue> HeaderField(const Manifest& manifest, std::string_view field);
Status SetSlideField(Project& project, const std::vector<int>& rows, std::string_view field,
                     const FieldValue& value);
Status SetHeaderField(Project& project, std::string_view field, const FieldValue& value);

// The texts by name: "Title", "AboutText", "WebLink", "F1link", "Exitlink", "Bannerlink",
// "License", "Readme".
Result<QString> Text(const Manifest& manifest, std::string_view name);
Status SetText(Project& project, std::string_view name, const QString& text);
// The transitions the saver may use (effect numbers 1 to 116; empty = none).
Status SetEffects(Project& project, const std::vector<uint8_t>& effects);

// Slides: kinds by extension (pictures, clips, Flash movies); records with the
// defaults `tessaviro-pkg build` gives. A position beyond the end appends.
Status AddSlides(Project& project, int position, const QStringList& files);
// Brings `paths` (files and folders) in and adds the slides they give; the result says
// what was skipped and why.
Result<ImportResult> AddSlideFiles(Project& project, int position, const QStringList& paths);
void RemoveSlides(Project& project, const std::vector<int>& rows);
// Moves the rows, keeping their order, so that the first lands before the slide that
// is at `position` now (a position beyond the end moves them to the end).
void MoveSlides(Project& project, const std::vector<int>& rows, int position);
enum class SlideOrder { ByName, ByDateTaken };
// By file name as people number files, or by when the photo was taken (slides without
// a date after the dated ones, by name); equal keys keep their order.
void SortSlides(Project& project, SlideOrder order);

// Melodies: played in this order (or shuffled, as the show says).
Status AddMelodies(Project& project, int position, const QStringList& files);
Result<ImportResult> AddMelodyFiles(Project& project, int position, const QStringList& paths);
void RemoveMelodies(Project& project, const std::vector<int>& rows);
void MoveMelodies(Project& project, const std::vector<int>& rows, int position);

// Masks: appended; a removed mask's slides lose their mask, later masks' slides follow
// their mask to its new index.
Status AddMasks(Project& project, const QStringList& files);
void RemoveMasks(Project& project, const std::vector<int>& rows);

// The pictures of the saver around the show. Setting the background also sets
// BackgroundExt; clearing it clears that too.
enum class ProjectPicture { Background, Banner, Preview };
Status SetPicture(Project& project, ProjectPicture which, const QString& file);
void ClearPicture(Project& project, ProjectPicture which);

// Names `to` wherever the manifest names `from` (a file found again elsewhere).
void ReplaceFilePath(Project& project, QString from, QString to);

// The default record of a slide showing `file`.
ManifestItem NewSlide(const QString& file);

} // namespace tessaviro::studio
