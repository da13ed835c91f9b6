#include "Commands.h"
#include "Fields.h"
#include "Json.h"
#include "package/Cp1252.h"
#include "package/PackageReader.h"

#include <iostream>
#include <sstream>

namespace tessaviro::pkg {
namespace {

template <class Record, size_t N>
void WriteFields(JsonWriter& json, const Record& record, const Field<Record> (&fields)[N], size_t count = N) {
    json.BeginObject();
    for (size_t i = 0; i < count; ++i) {
        const Field<Record>& f = fields[i];
        json.Key(f.name);
        if (f.number) {
            json.Number(record.*f.number);
        } else if (f.colour) {
            json.Number(record.*f.colour);
        } else if (f.flag) {
            json.Bool(record.*f.flag);
        } else if (f.text) {
            json.String(Cp1252ToUtf8(record.*f.text));
        } else {
            json.Number(record.*f.byte);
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
    for (const std::string& text : e.Unused) {
        json.String(Cp1252ToUtf8(text));
    }
    json.EndArray();
    json.Key("Effect");
    json.NumberRow({e.Effect.begin(), e.Effect.end()});
    json.EndObject();
}

} // namespace

int RunInspect(const Args& args) {
    if (args.size() != 1) {
        return UsageError("inspect", "inspect takes one FILE");
    }
    // As stored: no settings applied, no playlist reduction.
    auto package = ReadPackage(args[0], {ReadScope::Tables, false});
    if (!package) {
        PrintError(args[0] + ": " + package.error().Text());
        return kExitFailed;
    }
    const Package& p = *package;
    std::ostringstream text;
    JsonWriter json(text);
    json.BeginObject();
    json.Key("header");
    WriteFields(json, p.header, kHeaderFields);
    json.Key("texts");
    WriteTexts(json, p.extra);
    json.Key("slides");
    json.BeginArray();
    for (const ItemRecord& r : p.slides) {
        WriteFields(json, r, kItemFields);
    }
    json.EndArray();
    json.Key("masks");
    json.BeginArray();
    for (const MaskRecord& r : p.masks) {
        WriteFields(json, r, kMaskFields);
    }
    json.EndArray();
    json.Key("melodies");
    json.BeginArray();
    for (const ItemRecord& r : p.melodies) {
        WriteFields(json, r, kItemFields, kMelodyFieldCount);
    }
    json.EndArray();
    json.EndObject();
    std::cout << text.str();
    return kExitOk;
}

} // namespace tessaviro::pkg
