// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/desktopnotification.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <memory>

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

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

bool sendDesktopNotification(const std::string& summary, const std::string& body,
                             std::string* error) {
    sd_bus* raw = nullptr;
    int r = sd_bus_open_user(&raw);
    if (r < 0) {
        setError(error, std::string("no session bus: ") + std::strerror(-r));
        return false;
    }
    std::unique_ptr<sd_bus, BusDeleter> bus(raw);

    sd_bus_message* rawMessage = nullptr;
    r = sd_bus_message_new_method_call(bus.get(), &rawMessage, "org.freedesktop.Notifications",
                                       "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    if (r < 0) {
        setError(error, std::string("cannot build the notification: ") + std::strerror(-r));
        return false;
    }
    std::unique_ptr<sd_bus_message, MessageDeleter> message(rawMessage);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    r = sd_bus_message_append(message.get(), "susss", "Velmora", uint32_t{0}, kIconName,
                              summary.c_str(), body.c_str());
    if (r >= 0) r = sd_bus_message_append(message.get(), "as", 0);
    if (r >= 0) {
        // A find asks to be seen: the service keeps it up longer than a passing message.
        r = sd_bus_message_open_container(message.get(), 'a', "{sv}");
        if (r >= 0) r = sd_bus_message_append(message.get(), "{sv}", "urgency", "y", uint8_t{2});
        if (r >= 0) r = sd_bus_message_close_container(message.get());
    }
    if (r >= 0) r = sd_bus_message_append(message.get(), "i", int32_t{-1});
    if (r < 0) {
        setError(error, std::string("cannot build the notification: ") + std::strerror(-r));
        return false;
    }

    sd_bus_error busError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus.get(), message.get(), kReplyTimeoutUsec, &busError, &reply);
    if (r < 0) {
        std::string reason = busError.message ? busError.message : std::strerror(-r);
        if (busError.name && std::strcmp(busError.name, SD_BUS_ERROR_SERVICE_UNKNOWN) == 0)
            reason = "no notification service on the session bus";
        setError(error, reason);
        sd_bus_error_free(&busError);
        return false;
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&busError);
    return true;
}

}  // namespace velmora::desktop
