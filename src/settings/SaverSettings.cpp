/*
 * Defaults and the range clamp both walk kSettingRows, where each row's kind chooses which
 * alternative of its member and source pointers std::get reads; the table's compile-time check
 * ensures kind and pointers agree, so those reads never hit the wrong alternative.
 */
#include "settings/SaverSettings.h"

#include "settings/SettingsTable.h"

namespace tessaviro {

SaverSettings SaverSettings::FromPackage(const PackageHeader& header, const ExtraData& extra) {
    SaverSettings s;
    for (const SettingRow& row : kSettingRows) {
        switch (row.kind) {
        case SettingKind::Integer:
            s.*std::get<int32_t SaverSettings::*>(row.member) =
                header.*std::get<int32_t PackageHeader::*>(row.source);
            break;
        case SettingKind::Boolean:
            s.*std::get<bool SaverSettings::*>(row.member) =
                header.*std::get<bool PackageHeader::*>(row.source);
            break;
        case SettingKind::EffectSet:
            s.*std::get<EffectSet SaverSettings::*>(row.member) =
                EffectSet::FromBytes(extra.*std::get<std::vector<uint8_t> ExtraData::*>(row.source));
            break;
        }
    }
    // Package values are clamped too, so a header default outside its range never reaches the
    // saver.
    return s.Sanitized();
}

SaverSettings SaverSettings::Sanitized() const {
    SaverSettings s = *this;
    for (const SettingRow& row : kSettingRows) {
        if (row.range) {
            // Only integer rows carry a range, as the table's check requires, so the int32_t
            // member is the one held.
            int32_t& value = s.*std::get<int32_t SaverSettings::*>(row.member);
            value = row.range->Apply(value);
        }
    }
    return s;
}

} // namespace tessaviro
