// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/coretext.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <utility>
#include <vector>

namespace velmora::gui {

namespace {

// The texts as the core writes them; %N stands for a part that changes. Keep them in step
// with the core: a changed English text is simply shown untranslated.
const char* const kTexts[] = {
    // Status line and database line.
    QT_TRANSLATE_NOOP("CoreText", "Ready."),
    QT_TRANSLATE_NOOP("CoreText", "Scanning..."),
    QT_TRANSLATE_NOOP("CoreText", "Loading database..."),
    QT_TRANSLATE_NOOP("CoreText", "Shutting down..."),
    QT_TRANSLATE_NOOP("CoreText", "Retrieving trojan information for %1"),
    QT_TRANSLATE_NOOP("CoreText", "%1 files scanned in %2m:%3s @ %4 files/s"),
    QT_TRANSLATE_NOOP("CoreText", "Database v%1, dated %2, %3 trojan definitions."),
    // The guard's line in the status bar, and its tip.
    QT_TRANSLATE_NOOP("CoreText", "Guard on since %1: nothing found."),
    QT_TRANSLATE_NOOP("CoreText", "Guard: %1 trojan found since %2"),
    QT_TRANSLATE_NOOP("CoreText", "Guard: %1 trojans found since %2"),
    QT_TRANSLATE_NOOP("CoreText", "The last: %1 in %2"),
    // Splash window.
    QT_TRANSLATE_NOOP("CoreText", "Examining drive %1"),
    // Scan dialog.
    QT_TRANSLATE_NOOP("CoreText", "Scan"),
    QT_TRANSLATE_NOOP("CoreText", "&Stop"),
    QT_TRANSLATE_NOOP("CoreText", "&Close"),
    QT_TRANSLATE_NOOP("CoreText", "Scan completed."),
    QT_TRANSLATE_NOOP("CoreText", "Clean completed"),
    QT_TRANSLATE_NOOP("CoreText", "Scanning active memory... one moment"),
    QT_TRANSLATE_NOOP("CoreText", "Gathering system information... one moment"),
    QT_TRANSLATE_NOOP("CoreText", "%1 minute(s) and %2 second(s) @ %3 files/sec"),
    QT_TRANSLATE_NOOP("CoreText", "%1 minute(s) and %2 second(s)"),
    QT_TRANSLATE_NOOP("CoreText", "%1 minutes and %2 seconds"),
    // Messages and questions.
    QT_TRANSLATE_NOOP("CoreText", "Unable to load the trojan database!"),
    QT_TRANSLATE_NOOP("CoreText", "No trojans were detected."),
    QT_TRANSLATE_NOOP("CoreText", "This trojan has already been cleaned."),
    QT_TRANSLATE_NOOP("CoreText", "The log file %1 does not exist."),
    QT_TRANSLATE_NOOP("CoreText", "The log file %1 could not be opened."),
    QT_TRANSLATE_NOOP("CoreText", "The updater %1 could not be started."),
    QT_TRANSLATE_NOOP("CoreText", "The options cannot be changed while a scan or a clean runs."),
    QT_TRANSLATE_NOOP("CoreText",
                      "The options could not be stored in the registry. They hold for this "
                      "session only."),
    QT_TRANSLATE_NOOP("CoreText",
                      "No drive of the prefix reaches these dropped items, so they are not "
                      "scanned:%1"),
    QT_TRANSLATE_NOOP("CoreText", "The problem report could not be saved to %1:\n%2"),
    QT_TRANSLATE_NOOP("CoreText",
                      "The problem report could not be saved to %1. The Details window shows "
                      "it."),
    QT_TRANSLATE_NOOP("CoreText",
                      "There were problems detecting during scanning, do you wish to view the "
                      "problem log?"),
    QT_TRANSLATE_NOOP("CoreText",
                      "There were problems detecting during cleaning, do you wish to view the "
                      "problem log?"),
    QT_TRANSLATE_NOOP("CoreText", "A clean of %1 was interrupted. Finish it now?"),
    QT_TRANSLATE_NOOP("CoreText", "An unfinished clean in %1 has left:%2"),
    QT_TRANSLATE_NOOP("CoreText",
                      "The help document %1 is missing. Reinstall Velmora to get it back."),
    QT_TRANSLATE_NOOP("CoreText", "No web browser could be started for %1."),
    QT_TRANSLATE_NOOP("CoreText", "The help document is not installed."),
    QT_TRANSLATE_NOOP("CoreText", "Nothing can be restored while a scan or a clean runs."),
    QT_TRANSLATE_NOOP("CoreText",
                      "Another environment cannot be opened while a scan, a clean or an update "
                      "runs."),
    QT_TRANSLATE_NOOP("CoreText", "The environment could not be opened: %1"),
    QT_TRANSLATE_NOOP("CoreText", "%1 holds no prefix. Make a new prefix there?"),
    QT_TRANSLATE_NOOP("CoreText", "These saved window placements could not be deleted:%1"),
    QT_TRANSLATE_NOOP("CoreText", "I think that would be rather silly, don't you?"),
    QT_TRANSLATE_NOOP("CoreText", "Reset Saved Window Positions and Sizes"),
    QT_TRANSLATE_NOOP("CoreText",
                      "This action cannot cause any harm however it will take effect "
                      "immediately, are you sure you want to do this?"),
    QT_TRANSLATE_NOOP("CoreText",
                      "No address of an online trojan database is set in this version of "
                      "Velmora."),
    QT_TRANSLATE_NOOP("CoreText",
                      "%1 lies on no drive of the Windows environment %2, so Velmora cannot name "
                      "it. Choose a file on one of its drives."),
    QT_TRANSLATE_NOOP("CoreText",
                      "With \"%1\" in the list, Velmora never scans %2. Add it anyway?"),
    // Restore window.
    QT_TRANSLATE_NOOP("CoreText", "Restored"),
    QT_TRANSLATE_NOOP("CoreText", "Unfinished"),
    QT_TRANSLATE_NOOP("CoreText", "nothing kept"),
    QT_TRANSLATE_NOOP("CoreText",
                      "Put back what the clean of %1 changed (%2)? What has changed since is "
                      "kept as it is. This record was restored before."),
    QT_TRANSLATE_NOOP("CoreText",
                      "Put back what the clean of %1 changed (%2)? What has changed since is "
                      "kept as it is."),
    QT_TRANSLATE_NOOP("CoreText",
                      "The clean of %1 is unfinished. Finish it first (the program asks at "
                      "start-up), then restore it."),
    QT_TRANSLATE_NOOP("CoreText", "The undo record could not be restored. The log says why."),
    QT_TRANSLATE_NOOP("CoreText",
                      "%1 put back, %2 kept because it changed since the clean, %3 could not be "
                      "put back.%4"),
};

// Parts of the texts above that the core builds from pieces of its own.
const char* const kFragments[] = {
    QT_TRANSLATE_NOOP("CoreText", "%1, nor %2"),
    QT_TRANSLATE_NOOP("CoreText", "files of type \"%1\""),
    QT_TRANSLATE_NOOP("CoreText", "any file on any drive"),
    QT_TRANSLATE_NOOP("CoreText", "any file on drive %1"),
    QT_TRANSLATE_NOOP("CoreText", "the files in %1"),
    QT_TRANSLATE_NOOP("CoreText", "any file in a folder whose path contains \"%1\""),
};

// The parts of the restore window's list of kept changes ("2 files, 1 key").
const char* const kCounts[] = {
    QT_TRANSLATE_NOOP("CoreText", "%1 text file"),
    QT_TRANSLATE_NOOP("CoreText", "%1 text files"),
    QT_TRANSLATE_NOOP("CoreText", "%1 file"),
    QT_TRANSLATE_NOOP("CoreText", "%1 files"),
    QT_TRANSLATE_NOOP("CoreText", "%1 rename"),
    QT_TRANSLATE_NOOP("CoreText", "%1 renames"),
    QT_TRANSLATE_NOOP("CoreText", "%1 value"),
    QT_TRANSLATE_NOOP("CoreText", "%1 values"),
    QT_TRANSLATE_NOOP("CoreText", "%1 key"),
    QT_TRANSLATE_NOOP("CoreText", "%1 keys"),
    QT_TRANSLATE_NOOP("CoreText", "%1 removal at restart"),
    QT_TRANSLATE_NOOP("CoreText", "%1 removals at restart"),
};

// "2 files, 1 key" in the user's language; any other text as it is.
QString countList(const QString& text) {
    // A piece must be a number, one space and a word: "2 files" captures "2" and "files".
    static const QRegularExpression piece(QStringLiteral("\\A(\\d+) (.+)\\z"));
    QStringList out;
    // The pieces are split on ", ", as "2 files, 1 key" is written.
    for (const QString& part : text.split(QStringLiteral(", "))) {
        const auto match = piece.match(part);
        // Any piece of another form means the text is no count list, so it is returned unchanged,
        // even when earlier pieces matched. An empty text also ends here.
        if (!match.hasMatch()) return text;
        // Rebuilds the English entry, such as "%1 files", to find it in kCounts; the number goes
        // back in through arg.
        const QString key = QStringLiteral("%1 ") + match.captured(2);
        bool known = false;
        for (const char* count : kCounts) {
            if (key != QLatin1String(count)) continue;
            out += QCoreApplication::translate("CoreText", count).arg(match.captured(1));
            known = true;
            break;
        }
        // One unknown word, as in "3 cats", also returns the whole text as it came.
        if (!known) return text;
    }
    return out.join(QStringLiteral(", "));
}

// Matches only %1 to %9, so "%10" reads as %1 followed by "0".
const QRegularExpression& placeholder() {
    static const QRegularExpression re(QStringLiteral("%([1-9])"));
    return re;
}

// A known text: its English as registered for translation, and the expression that recognises it
// and captures its changing parts.
struct Entry {
    const char* english;
    bool fixed;  // no changing part: compared whole
    QRegularExpression pattern;
};

// Escapes the literal text between placeholders and puts a lazy group where each %N stands.
// "Examining drive %1" becomes, in effect, \AExamining drive (.*?)\z, so "Examining drive C:"
// captures "C:". Groups follow the order the placeholders appear in. Every text above lists %1,
// %2... in rising order, which is why group n can stand for %n.
template <size_t N>
std::vector<Entry> entries(const char* const (&texts)[N]) {
    std::vector<Entry> list;
    for (const char* english : texts) {
        const QString text = QString::fromUtf8(english);
        QString pattern = QStringLiteral("\\A");
        qsizetype at = 0;
        auto it = placeholder().globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            pattern += QRegularExpression::escape(text.mid(at, match.capturedStart() - at));
            pattern += QStringLiteral("(.*?)");
            // After any placeholder, at lies past it, so at is still 0 only for a text with none:
            // that is what marks an entry fixed.
            at = match.capturedEnd();
        }
        pattern += QRegularExpression::escape(text.mid(at)) + QStringLiteral("\\z");
        // The \A and \z anchors demand a match of the whole string. DotMatchesEverything lets a
        // captured part hold line breaks. With the anchor, lazy groups split "a, nor b, nor c" by
        // "%1, nor %2" into "a" and "b, nor c".
        list.push_back(
            {english, at == 0,
             QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption)});
    }
    return list;
}

// Puts each %N of `translated` in one pass, so a part that itself holds "%1" stays as it is.
QString fill(const QString& translated, const QStringList& parts) {
    // Example: the translation "%2 – %1" with parts "a" and "b" gives "b – a". A %N past the
    // number of parts stays as written.
    QString out;
    qsizetype at = 0;
    auto it = placeholder().globalMatch(translated);
    while (it.hasNext()) {
        const auto match = it.next();
        out += translated.mid(at, match.capturedStart() - at);
        const int n = match.captured(1).toInt();
        // By the pattern, n is 1 to 9, so parts[n - 1] is in range whenever n is at most the count
        // of parts.
        out += n <= parts.size() ? parts[n - 1] : match.captured(0);
        at = match.capturedEnd();
    }
    return out + translated.mid(at);
}

// Declared ahead because translateBy and fragment call each other: a part of a text is looked up
// among the fragments, and their parts are looked up again.
QString fragment(const QString& text);

// The translation of `english` by the first entry it matches; its parts are translated as
// fragments. Empty when no entry matches.
QString translateBy(const std::vector<Entry>& known, const QString& english) {
    // The first entry that matches wins, so order in the array counts wherever two entries could
    // match the same text.
    for (const Entry& entry : known) {
        // A fixed entry needs no expression: plain equality decides.
        if (entry.fixed) {
            if (english == QLatin1String(entry.english))
                return QCoreApplication::translate("CoreText", entry.english);
            continue;
        }
        const auto match = entry.pattern.match(english);
        if (!match.hasMatch()) continue;
        // capturedTexts starts with the whole match; dropping it puts %1's part first.
        QStringList parts = match.capturedTexts();
        parts.removeFirst();
        // Each part gets its own lookup. "any file on drive %1" inside "%1, nor %2" is translated
        // too, while a name that matches nothing passes through unchanged.
        for (QString& part : parts) part = fragment(part);
        // The translation may place the placeholders in another order, and fill puts each part by
        // its number.
        return fill(QCoreApplication::translate("CoreText", entry.english), parts);
    }
    return {};
}

// A part of a text: a name or path stays as it is, a piece the core words is translated.
QString fragment(const QString& text) {
    // The fragment entries are built on the first call and kept.
    static const std::vector<Entry> known = entries(kFragments);
    const QString translated = translateBy(known, text);
    // A part no fragment matches is tried as a count list. If that fails too, it is left as it is,
    // which keeps names, paths and numbers unchanged.
    return translated.isEmpty() ? countList(text) : translated;
}

}  // namespace

QString coreText(const std::string& text) {
    // The core's bytes are read in the local 8-bit encoding, with their length given.
    const QString english =
        QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
    // Full texts are tried first. Only when none matches is the string read as a count list, such
    // as "2 files, 1 key", and otherwise shown as it came.
    static const std::vector<Entry> known = entries(kTexts);
    const QString translated = translateBy(known, english);
    return translated.isEmpty() ? countList(english) : translated;
}

}  // namespace velmora::gui
