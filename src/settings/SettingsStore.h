#pragma once

#include "base/Result.h"
#include "settings/SaverSettings.h"

#include <string>

namespace tessaviro {

// Where a saver's settings are kept, per user and per saver. title is the saver's
// title as stored in its package (raw Windows-1252 bytes): each title has its own place.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored settings over defaults, sanitized: a value that is not stored keeps
    // its default. Fails when a stored value cannot be used (of the wrong kind); the
    // failure names it.
    virtual Result<SaverSettings> Read(const std::string& title, const SaverSettings& defaults) = 0;
    // Stores every setting.
    virtual Status Write(const std::string& title, const SaverSettings& settings) = 0;
};

// A store that holds nothing: every read gives the defaults, writes are dropped.
class NoSettingsStore final : public SettingsStore {
public:
    Result<SaverSettings> Read(const std::string&, const SaverSettings& defaults) override {
        return defaults.Sanitized();
    }
    Status Write(const std::string&, const SaverSettings&) override { return {}; }
};

} // namespace tessaviro
