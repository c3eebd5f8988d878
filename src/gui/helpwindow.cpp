// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/helpwindow.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/findbar.h"
#include "gui/windowgeometry.h"

namespace velmora::gui {

namespace {

// Makes the bar's text-only buttons. The find button is made here with no text or description,
// because makeFindBar gives it both.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text,
                        const QString& description) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAccessibleDescription(description);
    return button;
}

}  // namespace

HelpWindow::HelpWindow(std::function<bool(const QUrl&)> external, QWidget* parent)
    : QWidget(parent, Qt::Window), external_(std::move(external)) {
    setObjectName(QStringLiteral("helpwindow"));
    setWindowTitle(tr("Velmora Help"));
    setFont(designFont());

    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("browser"));
    // With setOpenLinks the browser follows links within the document itself and keeps the history
    // that Back and Forward use.
    browser->setOpenLinks(true);
    // Links out of the document are not followed inside the window.
    browser->setOpenExternalLinks(false);
    browser->setAccessibleName(tr("Help text"));
    browser->setAccessibleDescription(tr("The help document; links move within it"));
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Local and relative links are left to the browser.
        if (url.isLocalFile() || url.isRelative()) return;
        // The browser would show nothing for an address of the web: go back to where we were.
        browser->backward();
        // `external_` may be empty; then the address is only left. A false result from it is not
        // reported here.
        if (external_) external_(url);
    });

    backbtn = toolButton(this, "backbtn", tr("&Back"), tr("The page before"));
    forwardbtn = toolButton(this, "forwardbtn", tr("F&orward"), tr("The next page"));
    auto* contentsbtn =
        toolButton(this, "contentsbtn", tr("&Contents"), tr("The list of contents"));
    // Back and Forward move through the browser's own history. Their enabled state follows the
    // backwardAvailable and forwardAvailable signals.
    connect(backbtn, &QToolButton::clicked, browser, &QTextBrowser::backward);
    connect(forwardbtn, &QToolButton::clicked, browser, &QTextBrowser::forward);
    connect(contentsbtn, &QToolButton::clicked, this,
            [this] { browser->scrollToAnchor(QStringLiteral("contents")); });
    connect(browser, &QTextBrowser::backwardAvailable, backbtn, &QToolButton::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forwardbtn, &QToolButton::setEnabled);
    // Both start disabled because the history is empty until showPage loads a page.
    backbtn->setEnabled(false);
    forwardbtn->setEnabled(false);

    const FindBar find =
        makeFindBar(this, toolButton(this, "findbtn", {}, {}), [this] { findNext(); });
    findedit = find.edit;
    // Escape closes the window like its title bar's button.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    auto* bar = new QHBoxLayout;
    bar->addWidget(backbtn);
    bar->addWidget(forwardbtn);
    bar->addWidget(contentsbtn);
    bar->addStretch();
    bar->addWidget(find.caption);
    bar->addWidget(find.edit);
    bar->addWidget(find.button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(browser, 1);
    const QFontMetrics metrics(font());
    // The starting size is measured in font units: 90 widths of 'x' by 36 lines. With an 8-pixel
    // 'x' and 17-pixel lines that is 720 by 612, before fitOnScreen.
    resize(metrics.horizontalAdvance(QLatin1Char('x')) * 90, metrics.height() * 36);
    fitOnScreen(this);
}

void HelpWindow::showPage(const QUrl& url) {
    // `page` is the address without its fragment, so two anchors of one document compare equal.
    QUrl page = url;
    page.setFragment({});
    // The page is set again only when the document differs. Moving to another anchor of the open
    // page therefore neither reloads it nor goes through setSource.
    if (browser->source().adjusted(QUrl::RemoveFragment) != page) {
        browser->setSource(page);
    }
    // Without a fragment, an open page keeps the place it was scrolled to.
    if (url.hasFragment()) browser->scrollToAnchor(url.fragment());
    show();
    // raise and activateWindow bring a window that is already open to the front.
    raise();
    activateWindow();
}

bool HelpWindow::findNext() {
    // Searches from the cursor and wraps to the top as findNextIn does. An empty field finds
    // nothing and returns false.
    return findNextIn(browser, findedit->text());
}

}  // namespace velmora::gui
