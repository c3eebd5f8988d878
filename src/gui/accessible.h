// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader says of a control: its name (a captioned control's caption already
// is) and a sentence on what it does.

#include <QString>
#include <QWidget>

namespace velmora::gui {

inline void describe(QWidget* widget, const QString& description, const QString& name = {}) {
    if (!name.isEmpty()) widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

}  // namespace velmora::gui
