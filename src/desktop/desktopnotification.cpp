// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/desktopnotification.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace velmora::desktop {

namespace {

// The service answers at once when it is there; a bus that hangs must not hold up a guard.
constexpr uint64_t kReplyTimeoutUsec = 3'000'000;

// The notification's icon, named as the icon theme knows it.
constexpr const char* kIconName = "velmora";

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

void appendEscape(std::string& out, unsigned byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[(byte >> 4) & 0x0F];
    out += kHex[byte & 0x0F];
}

// The length of the UTF-8 sequence at text[i], 0 when there is none (a stray or overlong
// byte, a surrogate, a code point past U+10FFFF, a sequence cut short).
size_t utf8Length(std::string_view text, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (at(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// `text` as the service is to show it. The bus takes UTF-8 only (a name that is not would
// lose the whole notification), and a line break, a terminal's control or a service's markup
// in a file name must not change what the rest says: control characters (C0, DEL, C1) and
// bytes outside UTF-8 become "\xNN", and with `markup` the characters markup gives a meaning
// to become its entities.
std::string shownAsText(std::string_view text, bool markup) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8Length(text, i);
        const auto byte = static_cast<unsigned char>(text[i]);
        if (length == 0) {
            appendEscape(out, byte);
            ++i;
            continue;
        }
        if (length == 1 && (byte < 0x20 || byte == 0x7F)) {
            appendEscape(out, byte);
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            appendEscape(out, static_cast<unsigned char>(text[i + 1]));  // U+0080 to U+009F
        } else if (markup && byte == '&') {
            out += "&amp;";
        } else if (markup && byte == '<') {
            out += "&lt;";
        } else if (markup && byte == '>') {
            out += "&gt;";
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

// Whether the service reads markup in a body. A service that does not say is taken to:
// entities shown as they are are a lesser harm than markup a name brings in.
bool bodyHasMarkup(sd_bus* bus) {
    sd_bus_error busError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus, "org.freedesktop.Notifications",
                               "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               "GetCapabilities", &busError, &reply, "");
    sd_bus_error_free(&busError);
    if (r < 0) return true;
    char** names = nullptr;
    r = sd_bus_message_read_strv(reply, &names);
    sd_bus_message_unref(reply);
    if (r < 0 || !names) return true;
    bool markup = false;
    for (char** name = names; *name; ++name) {
        markup = markup || std::strcmp(*name, "body-markup") == 0;
        std::free(*name);
    }
    std::free(names);
    return markup;
}

}  // namespace

platform::Status sendDesktopNotification(const std::string& summary, const std::string& body) {
    sd_bus* raw = nullptr;
    int r = sd_bus_open_user(&raw);
    if (r < 0) {
        return platform::fail(std::string("no session bus: ") + std::strerror(-r));
    }
    std::unique_ptr<sd_bus, BusDeleter> bus(raw);
    sd_bus_set_method_call_timeout(bus.get(), kReplyTimeoutUsec);
    const std::string shownSummary = shownAsText(summary, false);
    const std::string shownBody = shownAsText(body, bodyHasMarkup(bus.get()));

    sd_bus_message* rawMessage = nullptr;
    r = sd_bus_message_new_method_call(bus.get(), &rawMessage, "org.freedesktop.Notifications",
                                       "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    if (r < 0) {
        return platform::fail(std::string("cannot build the notification: ") + std::strerror(-r));
    }
    std::unique_ptr<sd_bus_message, MessageDeleter> message(rawMessage);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    r = sd_bus_message_append(message.get(), "susss", "Velmora", uint32_t{0}, kIconName,
                              shownSummary.c_str(), shownBody.c_str());
    if (r >= 0) r = sd_bus_message_append(message.get(), "as", 0);
    if (r >= 0) {
        // A find asks to be seen: the service keeps it up longer than a passing message.
        r = sd_bus_message_open_container(message.get(), 'a', "{sv}");
        if (r >= 0) r = sd_bus_message_append(message.get(), "{sv}", "urgency", "y", uint8_t{2});
        if (r >= 0) r = sd_bus_message_close_container(message.get());
    }
    if (r >= 0) r = sd_bus_message_append(message.get(), "i", int32_t{-1});
    if (r < 0) {
        return platform::fail(std::string("cannot build the notification: ") + std::strerror(-r));
    }

    sd_bus_error busError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus.get(), message.get(), kReplyTimeoutUsec, &busError, &reply);
    if (r < 0) {
        std::string reason = busError.message ? busError.message : std::strerror(-r);
        if (busError.name && std::strcmp(busError.name, SD_BUS_ERROR_SERVICE_UNKNOWN) == 0)
            reason = "no notification service on the session bus";
        sd_bus_error_free(&busError);
        return platform::fail(reason);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&busError);
    return {};
}

}  // namespace velmora::desktop
