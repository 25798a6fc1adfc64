#include "app/SettingsOrder.h"

#include <algorithm>

namespace app {

namespace {

using platform::Setting;

constexpr SettingsOrderItem K(Setting s) { return {SettingsStep::Key, s}; }
constexpr SettingsOrderItem kReapplyStretch{SettingsStep::ReapplyStretch};
constexpr SettingsOrderItem kColumnWidths{SettingsStep::ColumnWidths};
constexpr SettingsOrderItem kLists{SettingsStep::Lists};

constexpr SettingsOrderItem kLoad[] = {
    K(Setting::FullScreenStartUp),
    K(Setting::CloseOnEscape),
    K(Setting::FlatButtons),
    K(Setting::ShowHS),
    K(Setting::StretchImage),
    K(Setting::AnimateGIFs),
    K(Setting::SlideShowInterval),
    K(Setting::CenterImage),
    K(Setting::AutoSizeImage),
    kReapplyStretch,
    K(Setting::TileImage),
    K(Setting::WDiv),
    K(Setting::HDiv),
    K(Setting::LastDir),
    K(Setting::VisibleFileBrowser),
    K(Setting::VisibleToolBar),
    K(Setting::VisibleStatusbar),
    K(Setting::SortBy),
    K(Setting::InvertSort),
    K(Setting::Details),
    kColumnWidths,
    K(Setting::CvtType),
    K(Setting::PNGInterlaced),
    K(Setting::TIFFCompression),
    K(Setting::JPEGQuality),
    K(Setting::JPEGSmooth),
    K(Setting::RepeatSlideShow),
    K(Setting::Charset),
    K(Setting::PureCmdStart),
    K(Setting::Exts),
    K(Setting::BkColor),
    K(Setting::FsColor),
    K(Setting::FS_StretchImage),
    K(Setting::FS_AutoSizeImage),
    K(Setting::FS_TileImage),
    K(Setting::AdvEnabled),
    K(Setting::PropChanges),
    K(Setting::RandomOrder),
    kLists,
};

constexpr SettingsOrderItem kSave[] = {
    K(Setting::FullScreenStartUp),
    K(Setting::CloseOnEscape),
    K(Setting::FlatButtons),
    K(Setting::ShowHS),
    K(Setting::StretchImage),
    K(Setting::AnimateGIFs),
    K(Setting::SlideShowInterval),
    K(Setting::CenterImage),
    K(Setting::AutoSizeImage),
    K(Setting::TileImage),
    K(Setting::LastDir),
    K(Setting::WDiv),
    K(Setting::HDiv),
    K(Setting::VisibleFileBrowser),
    K(Setting::VisibleToolBar),
    K(Setting::VisibleStatusbar),
    K(Setting::SortBy),
    K(Setting::InvertSort),
    K(Setting::Details),
    kColumnWidths,
    K(Setting::CvtType),
    K(Setting::PNGInterlaced),
    K(Setting::TIFFCompression),
    K(Setting::JPEGQuality),
    K(Setting::JPEGSmooth),
    K(Setting::RepeatSlideShow),
    K(Setting::Exts),
    K(Setting::BkColor),
    K(Setting::FsColor),
    K(Setting::FS_StretchImage),
    K(Setting::FS_AutoSizeImage),
    K(Setting::FS_TileImage),
    K(Setting::AdvEnabled),
    K(Setting::PropChanges),
    K(Setting::RandomOrder),
    kLists,
};

std::vector<SettingsOrderItem> withUnlisted(std::span<const SettingsOrderItem> listed, bool writtenOnly)
{
    std::vector<SettingsOrderItem> all(listed.begin(), listed.end());
    for (size_t i = 0; i < platform::kSettings.size(); ++i) {
        const auto s = Setting(i);
        const platform::SettingKey& k = platform::Key(s);
        if (k.owner != platform::SettingOwner::Form || (writtenOnly && !k.written))
            continue;
        if (std::none_of(listed.begin(), listed.end(), [s](const SettingsOrderItem& o) { return o.setting == s; }))
            all.push_back(K(s));
    }
    return all;
}

} // namespace

std::span<const SettingsOrderItem> SettingsLoadOrder() { return kLoad; }

std::span<const SettingsOrderItem> SettingsSaveOrder() { return kSave; }

std::vector<SettingsOrderItem> SettingsLoadSequence() { return withUnlisted(kLoad, false); }

std::vector<SettingsOrderItem> SettingsSaveSequence() { return withUnlisted(kSave, true); }

} // namespace app
