/*
 * Implements the inspect command. It reads a package's tables as stored and prints them as one
 * JSON object with header, texts, slides, masks and melodies. WriteFields walks any record's field
 * table and picks string, bool or number output from each field's kind. WriteTexts writes the
 * extra texts in a fixed order. Stored strings are Windows-1252 and are converted to UTF-8, which
 * JsonWriter requires. The document is built in a string stream and printed only once it is
 * complete.
 */
#include "Commands.h"
#include "Json.h"
#include "package/Cp1252.h"
#include "package/PackageFields.h"
#include "package/PackageReader.h"

#include <iostream>
#include <span>
#include <sstream>

namespace tessaviro::pkg {
namespace {

// A record's named fields in stored order, under their row names. Reserved bytes are
// not interpreted, so they are not shown.
template <class Record>
void WriteFields(JsonWriter& json, const Record& record, std::span<const RecordField<Record>> fields) {
    json.BeginObject();
    for (const RecordField<Record>& f : fields) {
        if (f.IsReserved()) {
            continue;
        }
        json.Key(f.name);
        // Text fields are tried first, since ReadText gives null for any other kind. Colours fall
        // through to the number branch and print as plain decimal here.
        if (const std::string* text = ReadText(record, f)) {
            json.String(Cp1252ToUtf8(*text));
        } else if (f.type.kind == FieldKind::Flag) {
            // A field that yields no number prints as 0, or as false for a flag.
            json.Bool(ReadNumber(record, f).value_or(0) != 0);
        } else {
            json.Number(ReadNumber(record, f).value_or(0));
        }
    }
    json.EndObject();
}

void WriteTexts(JsonWriter& json, const ExtraData& e) {
    const std::pair<const char*, const std::string*> named[] = {
        {"Title", &e.Title},
        {"AboutText", &e.AboutText},
        {"WebLink", &e.WebLink},
    };
    // Written right after the named texts in the same way, so the output order is Title,
    // AboutText, WebLink, then these five.
    const std::pair<const char*, const std::string*> links[] = {
        {"F1link", &e.F1link},   {"Exitlink", &e.Exitlink}, {"Bannerlink", &e.Bannerlink},
        {"License", &e.License}, {"Readme", &e.Readme},
    };
    json.BeginObject();
    for (const auto& [key, text] : named) {
        json.Key(key);
        json.String(Cp1252ToUtf8(*text));
    }
    for (const auto& [key, text] : links) {
        json.Key(key);
        json.String(Cp1252ToUtf8(*text));
    }
    json.Key("Unused");
    json.BeginArray();
    // Every Unused entry is printed, empty ones included, so the array length is always that of
    // e.Unused.
    for (const std::string& text : e.Unused) {
        json.String(Cp1252ToUtf8(text));
    }
    json.EndArray();
    json.Key("Effect");
    // The Effect bytes are widened to int64_t to suit NumberRow.
    json.NumberRow({e.Effect.begin(), e.Effect.end()});
    json.EndObject();
}

} // namespace

int RunInspect(const Args& args) {
    // Exactly one argument is allowed; none, or two or more, is a usage error.
    if (args.size() != 1) {
        return UsageError("inspect", "inspect takes one FILE");
    }
    // As stored: no settings applied, no playlist reduction.
    auto package = ReadPackage(args[0], {ReadScope::Tables});
    if (!package) {
        // The error is prefixed with the file name, and the command exits with kExitFailed.
        PrintError(args[0] + ": " + package.error().Text());
        return kExitFailed;
    }
    const Package& p = *package;
    std::ostringstream text;
    JsonWriter json(text);
    json.BeginObject();
    json.Key("header");
    WriteFields(json, p.header, HeaderFields());
    json.Key("texts");
    WriteTexts(json, p.extra);
    json.Key("slides");
    json.BeginArray();
    for (const ItemRecord& r : p.slides) {
        WriteFields(json, r, ItemFields());
    }
    json.EndArray();
    json.Key("masks");
    json.BeginArray();
    for (const MaskRecord& r : p.masks) {
        WriteFields(json, r, MaskFields());
    }
    json.EndArray();
    json.Key("melodies");
    json.BeginArray();
    for (const ItemRecord& r : p.melodies) {
        // Melodies share ItemRecord with slides but print through MelodyFields instead of
        // ItemFields.
        WriteFields(json, r, MelodyFields());
    }
    json.EndArray();
    json.EndObject();
    std::cout << text.str();
    return kExitOk;
}

} // namespace tessaviro::pkg
