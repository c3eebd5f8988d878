// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Qt-free core hands the windows English texts (messages, status lines, the scan
// dialog's lines). The windows show them in the user's language: each known text, with its
// changing parts (names, dates, numbers) as %1, %2..., is translated under the context
// "CoreText"; a text no entry matches is shown as it came.

#include <QString>
#include <string>

namespace velmora::gui {

QString coreText(const std::string& text);

}  // namespace velmora::gui
