#include "platform/ScreenProfile.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace platform {

namespace {

// The n-th screen of the connection, or null.
const xcb_screen_t* screenOf(xcb_connection_t* c, int n)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (; it.rem > 0 && n > 0; --n)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data : nullptr;
}

QByteArray iccProfileOf(xcb_connection_t* c, const xcb_screen_t* screen)
{
    const char name[] = "_ICC_PROFILE";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    // Up to 64 MB, counted in 32-bit units as the protocol asks.
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, (64u << 20) / 4),
            nullptr),
        &std::free);
    if (!reply || reply->format != 8)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

} // namespace

QByteArray ScreenIccProfile()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return {};
    const xcb_screen_t* screen = screenOf(c, 0);
    return screen ? iccProfileOf(c, screen) : QByteArray();
}

std::optional<TXScreen> QueryXScreen(bool withProfile)
{
    int number = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, &number),
                                                                         &xcb_disconnect);
    if (!c || xcb_connection_has_error(c.get()))
        return std::nullopt;
    const xcb_screen_t* screen = screenOf(c.get(), number);
    if (!screen)
        return std::nullopt;
    TXScreen out;
    out.pixels = QSize(screen->width_in_pixels, screen->height_in_pixels);
    // The profile of the first screen, as ScreenIccProfile reads it.
    if (const xcb_screen_t* first = screenOf(c.get(), 0); withProfile && first)
        out.iccProfile = iccProfileOf(c.get(), first);
    return out;
}

} // namespace platform
