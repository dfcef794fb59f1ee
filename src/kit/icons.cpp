/*
 * Turns icon names into single characters of two icon fonts and draws them as text. paintIcon
 * finds the code point with iconCodePoint, picks the matching font with iconFont and centres the
 * glyph; iconPixmap wraps the same path in a transparent image. A name that is not in the table
 * draws nothing and raises no error. The lookup is a binary search, so it works only while the
 * table stays sorted.
 */
#include "kit/icons.h"

#include "kit/app_theme.h"
#include "kit/kit_assets.h"

#include <QPainter>
#include <algorithm>

namespace talvix {
namespace {

// One row of the table. A code point is a single 16-bit unit, which is why paintIcon can build its
// text from one QChar; a glyph above 0xFFFF would not fit.
struct Glyph {
    // The search key, compared byte by byte and case-sensitively. An underscore sorts before the
    // lowercase letters, so "light_mode" comes before "lightbulb", and a shorter name comes before
    // its extensions, as "wifi" before "wifi_off". A row put in the wrong place can make itself or
    // other names impossible to find.
    const char* name;
    char16_t filled;
    // Kept apart from the filled one because the two can differ: "radio_button_unchecked" is
    // 0xE836 filled and 0xE084 outlined.
    char16_t outlined;
};

// Code points of the icons the app uses, sorted by name. Both fonts share most of them. The
// fonts hold these glyphs alone: a new row needs the fonts cut again (scripts/cut_icon_fonts).
constexpr Glyph kGlyphs[] = {
    {"account_balance_wallet", 0xE850, 0xE850},
    {"account_circle", 0xE853, 0xE853},
    {"add", 0xE145, 0xE145},
    {"album", 0xE019, 0xE019},
    {"android", 0xE859, 0xE859},
    {"apps", 0xE5C3, 0xE5C3},
    {"arrow_back", 0xE5C4, 0xE5C4},
    {"arrow_drop_down", 0xE5C5, 0xE5C5},
    {"arrow_forward", 0xE5C8, 0xE5C8},
    {"auto_delete", 0xEA4C, 0xEA4C},
    {"auto_fix_high", 0xE663, 0xE663},
    {"back_hand", 0xE764, 0xE764},
    {"backup", 0xE864, 0xE864},
    {"battery_full", 0xE1A4, 0xE1A4},
    {"battery_saver", 0xEFDE, 0xEFDE},
    {"bedtime", 0xEF44, 0xEF44},
    {"block", 0xE14B, 0xE14B},
    {"bolt", 0xEA0B, 0xEA0B},
    {"brightness_auto", 0xE1AB, 0xE1AB},
    {"bug_report", 0xE868, 0xE868},
    {"build", 0xE869, 0xE869},
    {"cable", 0xEFE6, 0xEFE6},
    {"camera_alt", 0xE3B0, 0xE3B0},
    {"cancel", 0xE5C9, 0xE5C9},
    {"cast_connected", 0xE308, 0xE308},
    {"check", 0xE5CA, 0xE5CA},
    {"check_circle", 0xE86C, 0xE86C},
    {"chevron_left", 0xE5CB, 0xE5CB},
    {"chevron_right", 0xE5CC, 0xE5CC},
    {"cleaning_services", 0xF0FF, 0xF0FF},
    {"close", 0xE5CD, 0xE5CD},
    {"cloud", 0xE2BD, 0xE2BD},
    {"cloud_off", 0xE2C1, 0xE2C1},
    {"cloud_sync", 0xEB5A, 0xEB5A},
    {"code", 0xE86F, 0xE86F},
    {"computer", 0xE30A, 0xE30A},
    {"content_copy", 0xE14D, 0xE14D},
    {"create_new_folder", 0xE2CC, 0xE2CC},
    {"crop_square", 0xE3C6, 0xE3C6},
    {"dark_mode", 0xE51C, 0xE51C},
    {"data_object", 0xEAD3, 0xEAD3},
    {"delete", 0xE872, 0xE872},
    {"delete_forever", 0xE92B, 0xE92B},
    {"description", 0xE873, 0xE873},
    {"desktop_windows", 0xE30C, 0xE30C},
    {"devices", 0xE1B1, 0xE1B1},
    {"dns", 0xE875, 0xE875},
    {"do_not_disturb_on", 0xE644, 0xE644},
    {"done", 0xE876, 0xE876},
    {"done_all", 0xE877, 0xE877},
    {"download", 0xF090, 0xF090},
    {"edit", 0xE3C9, 0xE3C9},
    {"edit_calendar", 0xE742, 0xE742},
    {"eject", 0xE8FB, 0xE8FB},
    {"engineering", 0xEA3D, 0xEA3D},
    {"error", 0xE000, 0xE000},
    {"event_repeat", 0xEB7B, 0xEB7B},
    {"expand_less", 0xE5CE, 0xE5CE},
    {"expand_more", 0xE5CF, 0xE5CF},
    {"explore", 0xE87A, 0xE87A},
    {"extension", 0xE87B, 0xE87B},
    {"feedback", 0xE87F, 0xE87F},
    {"filter_list", 0xE152, 0xE152},
    {"filter_none", 0xE3E0, 0xE3E0},
    {"fingerprint", 0xE90D, 0xE90D},
    {"flag", 0xE153, 0xE153},
    {"folder", 0xE2C7, 0xE2C7},
    {"folder_copy", 0xEBBD, 0xEBBD},
    {"folder_delete", 0xEB34, 0xEB34},
    {"folder_open", 0xE2C8, 0xE2C8},
    {"folder_special", 0xE617, 0xE617},
    {"folder_zip", 0xEB2C, 0xEB2C},
    {"gavel", 0xE90E, 0xE90E},
    {"gpp_bad", 0xF012, 0xF012},
    {"gpp_good", 0xF013, 0xF013},
    {"gpp_maybe", 0xF014, 0xF014},
    {"healing", 0xE3F3, 0xE3F3},
    {"health_and_safety", 0xE1D5, 0xE1D5},
    {"help", 0xE887, 0xE887},
    {"help_outline", 0xE8FD, 0xE8FD},
    {"history", 0xE889, 0xE889},
    {"home", 0xE88A, 0xE88A},
    {"home_repair_service", 0xF100, 0xF100},
    {"hub", 0xE9F4, 0xE9F4},
    {"image", 0xE3F4, 0xE3F4},
    {"info", 0xE88E, 0xE88E},
    {"insert_drive_file", 0xE24D, 0xE24D},
    {"install_desktop", 0xEB71, 0xEB71},
    {"inventory_2", 0xE1A1, 0xE1A1},
    {"key", 0xE73C, 0xE73C},
    {"label", 0xE892, 0xE892},
    {"lan", 0xEB2F, 0xEB2F},
    {"language", 0xE894, 0xE894},
    {"laptop", 0xE31E, 0xE31E},
    {"laptop_windows", 0xE321, 0xE321},
    {"layers", 0xE53B, 0xE53B},
    {"light_mode", 0xE518, 0xE518},
    {"lightbulb", 0xE0F0, 0xE0F0},
    {"link", 0xE157, 0xE157},
    {"link_off", 0xE16F, 0xE16F},
    {"local_fire_department", 0xEF55, 0xEF55},
    {"lock", 0xE897, 0xE897},
    {"lock_open", 0xE898, 0xE898},
    {"lock_person", 0xF8F3, 0xF8F3},
    {"login", 0xEA77, 0xEA77},
    {"logout", 0xE9BA, 0xE9BA},
    {"mail", 0xE158, 0xE158},
    {"manage_search", 0xF02F, 0xF02F},
    {"memory", 0xE322, 0xE322},
    {"menu", 0xE5D2, 0xE5D2},
    {"mic", 0xE029, 0xE029},
    {"more_horiz", 0xE5D3, 0xE5D3},
    {"more_vert", 0xE5D4, 0xE5D4},
    {"network_check", 0xE640, 0xE640},
    {"network_wifi_1_bar", 0xEBE4, 0xEBE4},
    {"network_wifi_2_bar", 0xEBD6, 0xEBD6},
    {"note_add", 0xE89C, 0xE89C},
    {"notifications", 0xE7F4, 0xE7F4},
    {"notifications_active", 0xE7F7, 0xE7F7},
    {"notifications_off", 0xE7F6, 0xE7F6},
    {"open_in_new", 0xE89E, 0xE89E},
    {"palette", 0xE40A, 0xE40A},
    {"password", 0xF042, 0xF042},
    {"pattern", 0xF043, 0xF043},
    {"pause", 0xE034, 0xE034},
    {"pause_circle", 0xE1A2, 0xE1A2},
    {"person", 0xE7FD, 0xE7FD},
    {"person_search", 0xF106, 0xF106},
    {"phone", 0xE0CD, 0xE0CD},
    {"phone_android", 0xE324, 0xE324},
    {"phone_disabled", 0xE9CC, 0xE9CC},
    {"phone_iphone", 0xE325, 0xE325},
    {"phonelink_lock", 0xE0DC, 0xE0DC},
    {"play_arrow", 0xE037, 0xE037},
    {"play_disabled", 0xEF6A, 0xEF6A},
    {"policy", 0xEA17, 0xEA17},
    {"power_settings_new", 0xE8AC, 0xE8AC},
    {"print", 0xE8AD, 0xE8AD},
    {"priority_high", 0xE645, 0xE645},
    {"privacy_tip", 0xF0DC, 0xF0DC},
    {"psychology", 0xEA4A, 0xEA4A},
    {"public", 0xE80B, 0xE80B},
    {"qr_code_scanner", 0xF206, 0xF206},
    {"radar", 0xF04E, 0xF04E},
    {"radio_button_checked", 0xE837, 0xE837},
    {"radio_button_unchecked", 0xE836, 0xE084},
    {"refresh", 0xE5D5, 0xE5D5},
    {"remove", 0xE15B, 0xE15B},
    {"replay", 0xE042, 0xE042},
    {"report", 0xE160, 0xE160},
    {"restart_alt", 0xF053, 0xF053},
    {"restore", 0xE8B3, 0xE8B3},
    {"restore_page", 0xE929, 0xE929},
    {"rocket_launch", 0xEB9B, 0xEB9B},
    {"router", 0xE328, 0xE328},
    {"save_alt", 0xE171, 0xE171},
    {"schedule", 0xE8B5, 0xE8B5},
    {"sd_card_alert", 0xF057, 0xF057},
    {"sd_storage", 0xE1C2, 0xE1C2},
    {"search", 0xE8B6, 0xE8B6},
    {"security", 0xE32A, 0xE32A},
    {"security_update_good", 0xF073, 0xF073},
    {"settings", 0xE8B8, 0xE8B8},
    {"share", 0xE80D, 0xE80D},
    {"shield", 0xE9E0, 0xE9E0},
    {"shield_moon", 0xEAA9, 0xEAA9},
    {"signal_wifi_4_bar", 0xE1D8, 0xE1D8},
    {"smartphone", 0xE32C, 0xE32C},
    {"sort", 0xE164, 0xE164},
    {"speed", 0xE9E4, 0xE9E4},
    {"sports_esports", 0xEA28, 0xEA28},
    {"star", 0xE838, 0xE838},
    {"stop", 0xE047, 0xE047},
    {"storage", 0xE1DB, 0xE1DB},
    {"support_agent", 0xF0E2, 0xF0E2},
    {"sync", 0xE627, 0xE627},
    {"system_update", 0xE62A, 0xE62A},
    {"system_update_alt", 0xE8D7, 0xE8D7},
    {"terminal", 0xEB8E, 0xEB8E},
    {"thermostat", 0xF076, 0xF076},
    {"timer", 0xE425, 0xE425},
    {"travel_explore", 0xE2DB, 0xE2DB},
    {"troubleshoot", 0xE1D2, 0xE1D2},
    {"tune", 0xE429, 0xE429},
    {"tv", 0xE333, 0xE333},
    {"unfold_less", 0xE5D6, 0xE5D6},
    {"update", 0xE923, 0xE923},
    {"upload", 0xF09B, 0xF09B},
    {"usb", 0xE1E0, 0xE1E0},
    {"usb_off", 0xE4FA, 0xE4FA},
    {"verified", 0xEF76, 0xEF76},
    {"verified_user", 0xE8E8, 0xE8E8},
    {"videocam", 0xE04B, 0xE04B},
    {"view_in_ar", 0xE9FE, 0xE9FE},
    {"visibility", 0xE8F4, 0xE8F4},
    {"visibility_off", 0xE8F5, 0xE8F5},
    {"warning", 0xE002, 0xE002},
    {"web_asset", 0xE069, 0xE069},
    {"wifi", 0xE63E, 0xE63E},
    {"wifi_off", 0xE648, 0xE648},
    {"wifi_password", 0xEB6B, 0xEB6B},
};

} // namespace

// Finds the first row whose name is not below the key, then checks that it really is the key.
// "lock_op" lands on "lock_open" and gives nothing, as does an empty name, which lands on the
// first row. The style only chooses between the two code points of the row found.
std::optional<char16_t> iconCodePoint(QStringView name, IconStyle style) {
    // Characters outside Latin-1 become question marks here, which no name in the table contains,
    // so such a name is simply not found.
    const QByteArray key = name.toLatin1();
    const auto* end = std::end(kGlyphs);
    // The comparison reads as "row name below key", the order lower_bound expects. It has to agree
    // with the order of the rows.
    const auto* it = std::lower_bound(std::begin(kGlyphs), end, key,
                                      [](const Glyph& glyph, const QByteArray& k) { return k > glyph.name; });
    // A key beyond the last row, such as "zoom", yields the end, which must be ruled out before
    // the name is read.
    if (it == end || key != it->name)
        return std::nullopt;
    return style == IconStyle::Filled ? it->filled : it->outlined;
}

// Builds a new list on each call, in the table's sorted order, so a caller that needs it often
// should keep the result.
QStringList iconNames() {
    QStringList names;
    for (const Glyph& glyph : kGlyphs)
        names << QString::fromLatin1(glyph.name);
    return names;
}

QFont iconFont(double pixelSize, IconStyle style) {
    // Comes before the font is built, because a QFont naming a family that is not loaded resolves
    // to a substitute.
    ensureKitAssets();
    QFont font(style == IconStyle::Filled ? kIconsFilledFamily : kIconsOutlinedFamily);
    setPixelSizeF(font, pixelSize);
    // Without hinting the outlines are not snapped to the pixel grid, so an icon keeps its shape
    // from one size to the next.
    font.setHintingPreference(QFont::PreferNoHinting);
    // The code points lie in Unicode's private use area, where another font may hold an unrelated
    // symbol. Without merging, a glyph the icon font lacks is not borrowed from such a font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paintIcon(QPainter& painter, const QRectF& box, QStringView name, const QColor& color, IconStyle style,
               double size) {
    // The lookup comes first, so an unknown name leaves the painter untouched.
    const std::optional<char16_t> glyph = iconCodePoint(name, style);
    if (!glyph)
        return;
    // Zero or less means "fit the box": a 40 by 24 box gives a 24 px icon. A positive size is used
    // as given, even when it is larger than the box.
    if (size <= 0)
        size = std::min(box.width(), box.height());
    // Callers go on painting with the same painter, so their font and pen are put back afterwards.
    painter.save();
    painter.setFont(iconFont(size, style));
    painter.setPen(color);
    // A square about the box's centre: for that 40 by 24 box at size 24 it starts at x = 20 - 12 =
    // 8 and y = 12 - 12 = 0.
    const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    painter.drawText(square, Qt::AlignCenter, QString(QChar(*glyph)));
    painter.restore();
}

// The size is in logical pixels: 16 at a ratio of 1.5 allocates 24 by 24 device pixels but is
// still laid out as 16. An unknown name gives a fully transparent pixmap of the full size, not a
// null one, so a caller cannot detect the miss from the result.
QPixmap iconPixmap(QStringView name, int size, const QColor& color, IconStyle style,
                   double devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // Set before the painter starts, so that the painter works in logical coordinates and the
    // drawing below fills the whole image at any ratio.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, and the glyph covers only part of it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintIcon(painter, QRectF(0, 0, size, size), name, color, style, size);
    return pixmap;
}

} // namespace talvix
