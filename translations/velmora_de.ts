<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CoreText</name>
    <message>
        <source>Ready.</source>
        <translation>Bereit.</translation>
    </message>
    <message>
        <source>Scanning...</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>Loading database...</source>
        <translation>Datenbank wird geladen...</translation>
    </message>
    <message>
        <source>Shutting down...</source>
        <translation>Wird beendet...</translation>
    </message>
    <message>
        <source>Retrieving trojan information for %1</source>
        <translation>Trojanerangaben zu %1 werden geholt</translation>
    </message>
    <message>
        <source>%1 files scanned in %2m:%3s @ %4 files/s</source>
        <translation>%1 Dateien durchsucht in %2m:%3s @ %4 Dateien/s</translation>
    </message>
    <message>
        <source>Database v%1, dated %2, %3 trojan definitions.</source>
        <translation>Datenbank v%1 vom %2, %3 Trojanerbeschreibungen.</translation>
    </message>
    <message>
        <source>Examining drive %1</source>
        <translation>Laufwerk %1 wird geprüft</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Suchlauf</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Scan completed.</source>
        <translation>Suchlauf beendet.</translation>
    </message>
    <message>
        <source>Clean completed</source>
        <translation>Bereinigung beendet</translation>
    </message>
    <message>
        <source>Scanning active memory... one moment</source>
        <translation>Arbeitsspeicher wird durchsucht... einen Moment</translation>
    </message>
    <message>
        <source>Gathering system information... one moment</source>
        <translation>Systemangaben werden gesammelt... einen Moment</translation>
    </message>
    <message>
        <source>%1 minute(s) and %2 second(s) @ %3 files/sec</source>
        <translation>%1 Minute(n) und %2 Sekunde(n) @ %3 Dateien/s</translation>
    </message>
    <message>
        <source>%1 minute(s) and %2 second(s)</source>
        <translation>%1 Minute(n) und %2 Sekunde(n)</translation>
    </message>
    <message>
        <source>%1 minutes and %2 seconds</source>
        <translation>%1 Minuten und %2 Sekunden</translation>
    </message>
    <message>
        <source>Unable to load the trojan database!</source>
        <translation>Die Trojanerdatenbank kann nicht geladen werden!</translation>
    </message>
    <message>
        <source>No trojans were detected.</source>
        <translation>Es wurden keine Trojaner gefunden.</translation>
    </message>
    <message>
        <source>This trojan has already been cleaned.</source>
        <translation>Dieser Trojaner wurde bereits bereinigt.</translation>
    </message>
    <message>
        <source>The log file %1 does not exist.</source>
        <translation>Die Protokolldatei %1 gibt es nicht.</translation>
    </message>
    <message>
        <source>The log file %1 could not be opened.</source>
        <translation>Die Protokolldatei %1 konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The updater %1 could not be started.</source>
        <translation>Das Aktualisierungsprogramm %1 konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The options cannot be changed while a scan or a clean runs.</source>
        <translation>Die Optionen lassen sich nicht ändern, während ein Suchlauf oder eine Bereinigung läuft.</translation>
    </message>
    <message>
        <source>The options could not be stored in the registry. They hold for this session only.</source>
        <translation>Die Optionen konnten nicht in der Registry gespeichert werden. Sie gelten nur für diese Sitzung.</translation>
    </message>
    <message>
        <source>No drive of the prefix reaches these dropped items, so they are not scanned:%1</source>
        <translation>Kein Laufwerk des Präfixes erreicht diese abgelegten Einträge, darum werden sie nicht durchsucht:%1</translation>
    </message>
    <message>
        <source>The problem report could not be saved to %1:
%2</source>
        <translation>Der Problembericht konnte nicht unter %1 gespeichert werden:
%2</translation>
    </message>
    <message>
        <source>The problem report could not be saved to %1. The Details window shows it.</source>
        <translation>Der Problembericht konnte nicht unter %1 gespeichert werden. Das Fenster „Details“ zeigt ihn.</translation>
    </message>
    <message>
        <source>There were problems detecting during scanning, do you wish to view the problem log?</source>
        <translation>Beim Suchlauf traten Probleme auf. Möchten Sie das Problemprotokoll ansehen?</translation>
    </message>
    <message>
        <source>There were problems detecting during cleaning, do you wish to view the problem log?</source>
        <translation>Beim Bereinigen traten Probleme auf. Möchten Sie das Problemprotokoll ansehen?</translation>
    </message>
    <message>
        <source>A clean of %1 was interrupted. Finish it now?</source>
        <translation>Eine Bereinigung vom %1 wurde unterbrochen. Jetzt abschließen?</translation>
    </message>
    <message>
        <source>An unfinished clean in %1 has left:%2</source>
        <translation>Eine unvollständige Bereinigung in %1 hat offen gelassen:%2</translation>
    </message>
    <message>
        <source>The help document %1 is missing. Reinstall Velmora to get it back.</source>
        <translation>Das Hilfedokument %1 fehlt. Installieren Sie Velmora neu, um es zurückzubekommen.</translation>
    </message>
    <message>
        <source>No web browser could be started for %1.</source>
        <translation>Für %1 konnte kein Webbrowser gestartet werden.</translation>
    </message>
    <message>
        <source>The help document is not installed.</source>
        <translation>Das Hilfedokument ist nicht installiert.</translation>
    </message>
    <message>
        <source>Nothing can be restored while a scan or a clean runs.</source>
        <translation>Während ein Suchlauf oder eine Bereinigung läuft, lässt sich nichts wiederherstellen.</translation>
    </message>
    <message>
        <source>These saved window placements could not be deleted:%1</source>
        <translation>Diese gespeicherten Fensterpositionen konnten nicht gelöscht werden:%1</translation>
    </message>
    <message>
        <source>I think that would be rather silly, don&apos;t you?</source>
        <translation>Das wäre wohl ziemlich unsinnig, finden Sie nicht?</translation>
    </message>
    <message>
        <source>Reset Saved Window Positions and Sizes</source>
        <translation>Gespeicherte Fensterpositionen und -größen zurücksetzen</translation>
    </message>
    <message>
        <source>This action cannot cause any harm however it will take effect immediately, are you sure you want to do this?</source>
        <translation>Das richtet keinen Schaden an, wirkt aber sofort. Möchten Sie das wirklich tun?</translation>
    </message>
    <message>
        <source>No address of an online trojan database is set in this version of Velmora.</source>
        <translation>In dieser Version von Velmora ist keine Adresse einer Online-Trojanerdatenbank eingetragen.</translation>
    </message>
    <message>
        <source>%1 lies on no drive of the Windows environment %2, so Velmora cannot name it. Choose a file on one of its drives.</source>
        <translation>%1 liegt auf keinem Laufwerk der Windows-Umgebung %2, darum kann Velmora es nicht benennen. Wählen Sie eine Datei auf einem ihrer Laufwerke.</translation>
    </message>
    <message>
        <source>With &quot;%1&quot; in the list, Velmora never scans %2. Add it anyway?</source>
        <translation>Mit „%1“ in der Liste durchsucht Velmora nie %2. Trotzdem hinzufügen?</translation>
    </message>
    <message>
        <source>Restored</source>
        <translation>Wiederhergestellt</translation>
    </message>
    <message>
        <source>Unfinished</source>
        <translation>Unvollständig</translation>
    </message>
    <message>
        <source>nothing kept</source>
        <translation>nichts aufbewahrt</translation>
    </message>
    <message>
        <source>Put back what the clean of %1 changed (%2)? What has changed since is kept as it is. This record was restored before.</source>
        <translation>Zurücksetzen, was die Bereinigung vom %1 geändert hat (%2)? Was sich seither geändert hat, bleibt, wie es ist. Diese Aufzeichnung wurde schon einmal wiederhergestellt.</translation>
    </message>
    <message>
        <source>Put back what the clean of %1 changed (%2)? What has changed since is kept as it is.</source>
        <translation>Zurücksetzen, was die Bereinigung vom %1 geändert hat (%2)? Was sich seither geändert hat, bleibt, wie es ist.</translation>
    </message>
    <message>
        <source>The clean of %1 is unfinished. Finish it first (the program asks at start-up), then restore it.</source>
        <translation>Die Bereinigung vom %1 ist unvollständig. Schließen Sie sie zuerst ab (das Programm fragt beim Start danach) und stellen Sie sie dann wieder her.</translation>
    </message>
    <message>
        <source>The undo record could not be restored. The log says why.</source>
        <translation>Die Aufzeichnung konnte nicht wiederhergestellt werden. Das Protokoll nennt den Grund.</translation>
    </message>
    <message>
        <source>%1 put back, %2 kept because it changed since the clean, %3 could not be put back.%4</source>
        <translation>%1 zurückgesetzt, %2 belassen, weil seit der Bereinigung geändert, %3 konnten nicht zurückgesetzt werden.%4</translation>
    </message>
    <message>
        <source>%1, nor %2</source>
        <translation>%1 und auch nicht %2</translation>
    </message>
    <message>
        <source>files of type &quot;%1&quot;</source>
        <translation>Dateien vom Typ „%1“</translation>
    </message>
    <message>
        <source>any file on any drive</source>
        <translation>keine Datei auf irgendeinem Laufwerk</translation>
    </message>
    <message>
        <source>any file on drive %1</source>
        <translation>keine Datei auf Laufwerk %1</translation>
    </message>
    <message>
        <source>the files in %1</source>
        <translation>die Dateien in %1</translation>
    </message>
    <message>
        <source>any file in a folder whose path contains &quot;%1&quot;</source>
        <translation>keine Datei in einem Ordner, dessen Pfad „%1“ enthält</translation>
    </message>
    <message>
        <source>%1 text file</source>
        <translation>%1 Textdatei</translation>
    </message>
    <message>
        <source>%1 text files</source>
        <translation>%1 Textdateien</translation>
    </message>
    <message>
        <source>%1 file</source>
        <translation>%1 Datei</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>%1 rename</source>
        <translation>%1 Umbenennung</translation>
    </message>
    <message>
        <source>%1 renames</source>
        <translation>%1 Umbenennungen</translation>
    </message>
    <message>
        <source>%1 value</source>
        <translation>%1 Wert</translation>
    </message>
    <message>
        <source>%1 values</source>
        <translation>%1 Werte</translation>
    </message>
    <message>
        <source>%1 key</source>
        <translation>%1 Schlüssel</translation>
    </message>
    <message>
        <source>%1 keys</source>
        <translation>%1 Schlüssel</translation>
    </message>
    <message>
        <source>%1 removal at restart</source>
        <translation>%1 Löschung beim Neustart</translation>
    </message>
    <message>
        <source>%1 removals at restart</source>
        <translation>%1 Löschungen beim Neustart</translation>
    </message>
    <message>
        <source>Another environment cannot be opened while a scan, a clean or an update runs.</source>
        <translation>Solange eine Suche, eine Bereinigung oder eine Aktualisierung läuft, kann keine andere Umgebung geöffnet werden.</translation>
    </message>
    <message>
        <source>The environment could not be opened: %1</source>
        <translation>Die Umgebung konnte nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>%1 holds no prefix. Make a new prefix there?</source>
        <translation>%1 enthält kein Präfix. Dort ein neues Präfix anlegen?</translation>
    </message>
    <message>
        <source>Guard on since %1: nothing found.</source>
        <translation>Wächter aktiv seit %1: nichts gefunden.</translation>
    </message>
    <message>
        <source>Guard: %1 trojan found since %2</source>
        <translation>Wächter: %1 Trojaner gefunden seit %2</translation>
    </message>
    <message>
        <source>Guard: %1 trojans found since %2</source>
        <translation>Wächter: %1 Trojaner gefunden seit %2</translation>
    </message>
    <message>
        <source>The last: %1 in %2</source>
        <translation>Zuletzt: %1 in %2</translation>
    </message>
</context>
<context>
    <name>velmora::gui::AddIgnoreDialog</name>
    <message>
        <source>Add file type</source>
        <translation>Dateityp hinzufügen</translation>
    </message>
    <message>
        <source>Choose a file</source>
        <translation>Datei wählen</translation>
    </message>
    <message>
        <source>Takes the type or name of a chosen file</source>
        <translation>Übernimmt Typ oder Namen einer gewählten Datei</translation>
    </message>
    <message>
        <source>Select File</source>
        <translation>Datei wählen</translation>
    </message>
</context>
<context>
    <name>velmora::gui::CleanPreview</name>
    <message>
        <source>  (nothing left to change)
</source>
        <translation>  (nichts mehr zu ändern)
</translation>
    </message>
    <message>
        <source>Before cleaning</source>
        <translation>Vor dem Bereinigen</translation>
    </message>
    <message>
        <source>Cleaning will make these c&amp;hanges:</source>
        <translation>Das Bereinigen nimmt diese Ä&amp;nderungen vor:</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>Änderungen</translation>
    </message>
    <message>
        <source>Each trojan to clean and what cleaning it removes or changes</source>
        <translation>Jeder zu bereinigende Trojaner und was seine Bereinigung entfernt oder ändert</translation>
    </message>
    <message>
        <source>C&amp;lean</source>
        <translation>&amp;Bereinigen</translation>
    </message>
    <message>
        <source>Makes these changes</source>
        <translation>Nimmt diese Änderungen vor</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abbre&amp;chen</translation>
    </message>
    <message>
        <source>Changes nothing</source>
        <translation>Ändert nichts</translation>
    </message>
</context>
<context>
    <name>velmora::gui::EditIgnoreDialog</name>
    <message>
        <source>Edit file type</source>
        <translation>Dateityp ändern</translation>
    </message>
</context>
<context>
    <name>velmora::gui::FindBar</name>
    <message>
        <source>&amp;Find:</source>
        <translation>&amp;Suchen:</translation>
    </message>
    <message>
        <source>Text to find; Enter finds the next place</source>
        <translation>Gesuchter Text; Eingabe findet die nächste Stelle</translation>
    </message>
    <message>
        <source>Find &amp;next</source>
        <translation>&amp;Weitersuchen</translation>
    </message>
    <message>
        <source>Finds the next place of the text</source>
        <translation>Findet die nächste Stelle des Texts</translation>
    </message>
</context>
<context>
    <name>velmora::gui::HelpWindow</name>
    <message>
        <source>Velmora Help</source>
        <translation>Velmora-Hilfe</translation>
    </message>
    <message>
        <source>Help text</source>
        <translation>Hilfetext</translation>
    </message>
    <message>
        <source>The help document; links move within it</source>
        <translation>Das Hilfedokument; Verweise springen darin</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>The page before</source>
        <translation>Die vorige Seite</translation>
    </message>
    <message>
        <source>F&amp;orward</source>
        <translation>&amp;Vorwärts</translation>
    </message>
    <message>
        <source>The next page</source>
        <translation>Die nächste Seite</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>The list of contents</source>
        <translation>Das Inhaltsverzeichnis</translation>
    </message>
</context>
<context>
    <name>velmora::gui::IgnoreEditor</name>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Takes the entry</source>
        <translation>Übernimmt den Eintrag</translation>
    </message>
    <message>
        <source>A file type, a name or a folder to ignore</source>
        <translation>Ein Dateityp, ein Name oder ein Ordner, der übergangen wird</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Closes without a change</source>
        <translation>Schließt ohne Änderung</translation>
    </message>
</context>
<context>
    <name>velmora::gui::LogWindow</name>
    <message>
        <source>Session log - %1</source>
        <translation>Sitzungsprotokoll - %1</translation>
    </message>
    <message>
        <source>Session log</source>
        <translation>Sitzungsprotokoll</translation>
    </message>
    <message>
        <source>The log&apos;s lines; new ones are added as they are written</source>
        <translation>Die Zeilen des Protokolls; neue kommen hinzu, sobald sie geschrieben werden</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copies the marked lines, or the whole log, to the clipboard</source>
        <translation>Kopiert die markierten Zeilen oder das ganze Protokoll in die Zwischenablage</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>Schl&amp;ießen</translation>
    </message>
    <message>
        <source>Closes the log window</source>
        <translation>Schließt das Protokollfenster</translation>
    </message>
</context>
<context>
    <name>velmora::gui::MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Scan</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>&amp;View log</source>
        <translation>Protokoll an&amp;zeigen</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>&amp;Restore...</source>
        <translation>&amp;Wiederherstellen...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Trojan List</source>
        <translation>&amp;Trojanerliste</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Using Velmora</source>
        <translation>Velmora &amp;benutzen</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>Scans the ticked drives</source>
        <translation>Durchsucht die angehakten Laufwerke</translation>
    </message>
    <message>
        <source>O&amp;ptions</source>
        <translation>O&amp;ptionen</translation>
    </message>
    <message>
        <source>Changes the options</source>
        <translation>Ändert die Optionen</translation>
    </message>
    <message>
        <source>Tro&amp;jan List</source>
        <translation>Tro&amp;janerliste</translation>
    </message>
    <message>
        <source>Lists the trojans of the database</source>
        <translation>Listet die Trojaner der Datenbank auf</translation>
    </message>
    <message>
        <source>He&amp;lp</source>
        <translation>Hi&amp;lfe</translation>
    </message>
    <message>
        <source>Opens the help</source>
        <translation>Öffnet die Hilfe</translation>
    </message>
    <message>
        <source>Looks for a newer database and program</source>
        <translation>Sucht nach einer neueren Datenbank und Programmversion</translation>
    </message>
    <message>
        <source>Ends the program</source>
        <translation>Beendet das Programm</translation>
    </message>
    <message>
        <source>Scan local fixe&amp;d drives</source>
        <translation>Lokale &amp;Festplatten durchsuchen</translation>
    </message>
    <message>
        <source>Scan local &amp;removable drives</source>
        <translation>Lokale &amp;Wechsellaufwerke durchsuchen</translation>
    </message>
    <message>
        <source>Scan &amp;network drives</source>
        <translation>&amp;Netzlaufwerke durchsuchen</translation>
    </message>
    <message>
        <source>database info</source>
        <translation>Datenbankangaben</translation>
    </message>
    <message>
        <source>Database</source>
        <translation>Datenbank</translation>
    </message>
    <message>
        <source>&amp;Copy to Clipboard</source>
        <translation>In die Zwischenablage &amp;kopieren</translation>
    </message>
    <message>
        <source>Tick the drives to scan: Space or Enter ticks the current one.</source>
        <translation>Haken Sie die zu durchsuchenden Laufwerke an: Leertaste oder Eingabe hakt das aktuelle an.</translation>
    </message>
    <message>
        <source>Drives</source>
        <translation>Laufwerke</translation>
    </message>
    <message>
        <source>Ticks every drive of this kind</source>
        <translation>Hakt jedes Laufwerk dieser Art an</translation>
    </message>
    <message>
        <source>Program is ready</source>
        <translation>Programm ist bereit</translation>
    </message>
    <message>
        <source>Ready light</source>
        <translation>Bereit-Anzeige</translation>
    </message>
    <message>
        <source>Program is busy</source>
        <translation>Programm ist beschäftigt</translation>
    </message>
    <message>
        <source>Busy light</source>
        <translation>Beschäftigt-Anzeige</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Right click to copy contents to the clipboard.</source>
        <translation>Rechtsklick kopiert den Inhalt in die Zwischenablage.</translation>
    </message>
    <message>
        <source>&amp;Guard Finds</source>
        <translation>Wächter&amp;funde</translation>
    </message>
    <message>
        <source>Open &amp;prefix...</source>
        <translation>&amp;Präfix öffnen...</translation>
    </message>
    <message>
        <source>Open &amp;Windows installation...</source>
        <translation>Windows-&amp;Installation öffnen...</translation>
    </message>
    <message>
        <source>Guard Finds</source>
        <translation>Wächterfunde</translation>
    </message>
</context>
<context>
    <name>velmora::gui::OpenEnvironment</name>
    <message>
        <source>Open prefix</source>
        <translation>Präfix öffnen</translation>
    </message>
    <message>
        <source>Open Windows installation</source>
        <translation>Windows-Installation öffnen</translation>
    </message>
    <message>
        <source>The installation has several users. Whose settings are scanned and cleaned?</source>
        <translation>Die Installation hat mehrere Benutzer. Wessen Einstellungen sollen durchsucht und bereinigt werden?</translation>
    </message>
    <message>
        <source>Prefix: %1</source>
        <translation>Präfix: %1</translation>
    </message>
    <message>
        <source>Windows installation: %1</source>
        <translation>Windows-Installation: %1</translation>
    </message>
    <message>
        <source>Windows installation: %1, user %2</source>
        <translation>Windows-Installation: %1, Benutzer %2</translation>
    </message>
</context>
<context>
    <name>velmora::gui::OptionsDialog</name>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation>A&amp;llgemein</translation>
    </message>
    <message>
        <source>&amp;Scanning</source>
        <translation>&amp;Suchlauf</translation>
    </message>
    <message>
        <source>Clea&amp;ning</source>
        <translation>&amp;Bereinigung</translation>
    </message>
    <message>
        <source>&amp;Logging</source>
        <translation>&amp;Protokoll</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>Ak&amp;tualisierung</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>O&amp;K</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abbre&amp;chen</translation>
    </message>
    <message>
        <source>Keeps the changed options</source>
        <translation>Übernimmt die geänderten Optionen</translation>
    </message>
    <message>
        <source>Closes without a change</source>
        <translation>Schließt ohne Änderung</translation>
    </message>
    <message>
        <source>The pages of options</source>
        <translation>Die Seiten der Optionen</translation>
    </message>
    <message>
        <source>Shows the splash window while the program starts</source>
        <translation>Zeigt den Startbildschirm, während das Programm startet</translation>
    </message>
    <message>
        <source>Scans the floppy drive when the program starts</source>
        <translation>Durchsucht das Diskettenlaufwerk beim Programmstart</translation>
    </message>
    <message>
        <source>Starts the resident guard with the desktop</source>
        <translation>Startet den residenten Wächter mit der Arbeitsumgebung</translation>
    </message>
    <message>
        <source>Forgets where the windows were and how large</source>
        <translation>Vergisst, wo die Fenster waren und wie groß</translation>
    </message>
    <message>
        <source>File types, names and folders the scan passes over</source>
        <translation>Dateitypen, Namen und Ordner, die der Suchlauf übergeht</translation>
    </message>
    <message>
        <source>Adds an entry to the ignore list</source>
        <translation>Fügt der Ausnahmeliste einen Eintrag hinzu</translation>
    </message>
    <message>
        <source>Changes the chosen entry</source>
        <translation>Ändert den gewählten Eintrag</translation>
    </message>
    <message>
        <source>Removes the chosen entry</source>
        <translation>Entfernt den gewählten Eintrag</translation>
    </message>
    <message>
        <source>Looks inside compressed files</source>
        <translation>Sieht in komprimierte Dateien hinein</translation>
    </message>
    <message>
        <source>Scans hidden files that are programs</source>
        <translation>Durchsucht versteckte Dateien, die Programme sind</translation>
    </message>
    <message>
        <source>Keeps a copy of every file a clean removes</source>
        <translation>Bewahrt eine Kopie jeder Datei auf, die eine Bereinigung entfernt</translation>
    </message>
    <message>
        <source>Cleans what a scan found without asking</source>
        <translation>Bereinigt ohne Nachfrage, was ein Suchlauf gefunden hat</translation>
    </message>
    <message>
        <source>Shows what Clean Selected and Clean All will change before they do</source>
        <translation>Zeigt vorher, was „Auswahl bereinigen“ und „Alle bereinigen“ ändern werden</translation>
    </message>
    <message>
        <source>Writes a log of every session</source>
        <translation>Schreibt ein Protokoll jeder Sitzung</translation>
    </message>
    <message>
        <source>The log file</source>
        <translation>Die Protokolldatei</translation>
    </message>
    <message>
        <source>Chooses the log file</source>
        <translation>Wählt die Protokolldatei</translation>
    </message>
    <message>
        <source>Keeps the log below a size</source>
        <translation>Hält das Protokoll unter einer Größe</translation>
    </message>
    <message>
        <source>The largest log, in kilobytes</source>
        <translation>Das größte Protokoll in Kilobyte</translation>
    </message>
    <message>
        <source>Looks for updates when the program starts</source>
        <translation>Sucht beim Programmstart nach Aktualisierungen</translation>
    </message>
    <message>
        <source>Reaches the update server through a proxy</source>
        <translation>Erreicht den Aktualisierungsserver über einen Proxy</translation>
    </message>
    <message>
        <source>Uses the desktop&apos;s proxy</source>
        <translation>Verwendet den Proxy der Arbeitsumgebung</translation>
    </message>
    <message>
        <source>The proxy&apos;s address</source>
        <translation>Die Adresse des Proxys</translation>
    </message>
    <message>
        <source>The proxy&apos;s port</source>
        <translation>Der Port des Proxys</translation>
    </message>
    <message>
        <source>Log file</source>
        <translation>Protokolldatei</translation>
    </message>
    <message>
        <source>Ignore files of type</source>
        <translation>Dateitypen ignorieren</translation>
    </message>
    <message>
        <source>Options pages</source>
        <translation>Seiten der Optionen</translation>
    </message>
    <message>
        <source>Log size in kilobytes</source>
        <translation>Protokollgröße in Kilobyte</translation>
    </message>
    <message>
        <source>Show s&amp;plash screen at startup</source>
        <translation>Startbildschirm &amp;zeigen</translation>
    </message>
    <message>
        <source>Scan &amp;floppy drive at startup</source>
        <translation>Diskettenlauf&amp;werk beim Start durchsuchen</translation>
    </message>
    <message>
        <source>Run Ombri&amp;x! at startup</source>
        <translation>Ombri&amp;x! beim Start ausführen</translation>
    </message>
    <message>
        <source>&amp;Reset Saved Window Positions and Sizes</source>
        <translation>&amp;Gespeicherte Fensterpositionen und -größen zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>Ä&amp;ndern</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Scan inside co&amp;mpressed files</source>
        <translation>In ko&amp;mprimierten Dateien suchen</translation>
    </message>
    <message>
        <source>Scan for &amp;hidden executables</source>
        <translation>Nach &amp;versteckten Programmdateien suchen</translation>
    </message>
    <message>
        <source>&amp;Ignore files of type:</source>
        <translation>Dateitypen &amp;ignorieren:</translation>
    </message>
    <message>
        <source>Make a &amp;backup instead of removing files</source>
        <translation>Sicherungskopie anlegen statt Dateien zu l&amp;öschen</translation>
    </message>
    <message>
        <source>&amp;Automatically clean trojans after scan</source>
        <translation>Tro&amp;janer nach dem Suchlauf automatisch bereinigen</translation>
    </message>
    <message>
        <source>As&amp;k before cleaning</source>
        <translation>Vor dem Bereinigen &amp;fragen</translation>
    </message>
    <message>
        <source>Log &amp;to</source>
        <translation>P&amp;rotokollieren in</translation>
    </message>
    <message>
        <source>Choose the log file</source>
        <translation>Protokolldatei wählen</translation>
    </message>
    <message>
        <source>&amp;Restrict log file size to</source>
        <translation>Protokollgrö&amp;ße begrenzen auf</translation>
    </message>
    <message>
        <source>K</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>C&amp;heck for updates at startup</source>
        <translation>Beim Start nach &amp;Updates suchen</translation>
    </message>
    <message>
        <source>Use &amp;proxy</source>
        <translation>Prox&amp;y verwenden</translation>
    </message>
    <message>
        <source>Use &amp;default proxy</source>
        <translation>Standard-Proxy verwen&amp;den</translation>
    </message>
    <message>
        <source>&amp;Address:</source>
        <translation>&amp;Adresse:</translation>
    </message>
    <message>
        <source>Po&amp;rt:</source>
        <translation>P&amp;ort:</translation>
    </message>
    <message>
        <source>Select File/Path</source>
        <translation>Datei/Pfad wählen</translation>
    </message>
</context>
<context>
    <name>velmora::gui::RestoreWindow</name>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>&amp;Undo records of past cleans:</source>
        <translation>Aufzeichnungen früherer Bereinigungen zum Rück&amp;gängigmachen:</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Trojans</source>
        <translation>Trojaner</translation>
    </message>
    <message>
        <source>Changes kept</source>
        <translation>Aufbewahrte Änderungen</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Undo records</source>
        <translation>Aufzeichnungen zum Rückgängigmachen</translation>
    </message>
    <message>
        <source>Each clean&apos;s date, trojans, what it kept and whether it was restored</source>
        <translation>Datum, Trojaner und Aufbewahrtes jeder Bereinigung und ob sie wiederhergestellt wurde</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Wiederherstellen</translation>
    </message>
    <message>
        <source>Puts back what the chosen clean changed</source>
        <translation>Setzt zurück, was die gewählte Bereinigung geändert hat</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>Schließt das Fenster</translation>
    </message>
</context>
<context>
    <name>velmora::gui::ScanDialog</name>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>Files scanned:</source>
        <translation>Durchsuchte Dateien:</translation>
    </message>
    <message>
        <source>Elapsed time:</source>
        <translation>Verstrichene Zeit:</translation>
    </message>
    <message>
        <source>Trojans found:</source>
        <translation>Gefundene Trojaner:</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>C&amp;lean Selected</source>
        <translation>Auswahl &amp;bereinigen</translation>
    </message>
    <message>
        <source>Clean &amp;All</source>
        <translation>Alle b&amp;ereinigen</translation>
    </message>
    <message>
        <source>&amp;Minimize</source>
        <translation>&amp;Minimieren</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>Time left:</source>
        <translation>Restzeit:</translation>
    </message>
    <message>
        <source>&amp;Trojan DB</source>
        <translation>&amp;Trojaner-DB</translation>
    </message>
    <message>
        <source>Moves while the scan runs</source>
        <translation>Bewegt sich, während der Suchlauf läuft</translation>
    </message>
    <message>
        <source>Scan animation</source>
        <translation>Suchlauf-Animation</translation>
    </message>
    <message>
        <source>How much of the scan is done</source>
        <translation>Wie viel des Suchlaufs erledigt ist</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>How much of the compressed file is unpacked</source>
        <translation>Wie viel der komprimierten Datei entpackt ist</translation>
    </message>
    <message>
        <source>Archive progress</source>
        <translation>Archivfortschritt</translation>
    </message>
    <message>
        <source>The folder or file being scanned</source>
        <translation>Der Ordner oder die Datei, die gerade durchsucht wird</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Durchsucht wird</translation>
    </message>
    <message>
        <source>The member of the compressed file being scanned</source>
        <translation>Der Teil der komprimierten Datei, der gerade durchsucht wird</translation>
    </message>
    <message>
        <source>Archive member</source>
        <translation>Archivteil</translation>
    </message>
    <message>
        <source>Files scanned</source>
        <translation>Durchsuchte Dateien</translation>
    </message>
    <message>
        <source>Elapsed time</source>
        <translation>Verstrichene Zeit</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>Restzeit</translation>
    </message>
    <message>
        <source>Trojans found</source>
        <translation>Gefundene Trojaner</translation>
    </message>
    <message>
        <source>The trojans found; choose one to clean it</source>
        <translation>Die gefundenen Trojaner; wählen Sie einen, um ihn zu bereinigen</translation>
    </message>
    <message>
        <source>Stops the scan, or closes the window once it ended</source>
        <translation>Hält den Suchlauf an oder schließt das Fenster, wenn er beendet ist</translation>
    </message>
    <message>
        <source>Cleans the chosen trojan</source>
        <translation>Bereinigt den gewählten Trojaner</translation>
    </message>
    <message>
        <source>Cleans every trojan found</source>
        <translation>Bereinigt jeden gefundenen Trojaner</translation>
    </message>
    <message>
        <source>Minimizes the program&apos;s windows</source>
        <translation>Minimiert die Fenster des Programms</translation>
    </message>
    <message>
        <source>Shows where each trojan was found</source>
        <translation>Zeigt, wo jeder Trojaner gefunden wurde</translation>
    </message>
    <message>
        <source>Shows the chosen trojan in the trojan list</source>
        <translation>Zeigt den gewählten Trojaner in der Trojanerliste</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>velmora::gui::ShutdownWindow</name>
    <message>
        <source>Performing logfile maintenence... one moment please</source>
        <translation>Protokolldatei wird gepflegt... bitte einen Moment</translation>
    </message>
    <message>
        <source>Log maintenance</source>
        <translation>Protokollpflege</translation>
    </message>
    <message>
        <source>How much of the log maintenance is done</source>
        <translation>Wie viel der Protokollpflege erledigt ist</translation>
    </message>
</context>
<context>
    <name>velmora::gui::SplashWindow</name>
    <message>
        <source>Loading the database</source>
        <translation>Die Datenbank wird geladen</translation>
    </message>
    <message>
        <source>How much of the database is loaded</source>
        <translation>Wie viel der Datenbank geladen ist</translation>
    </message>
</context>
<context>
    <name>velmora::gui::Tabout</name>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation>Schließt das Fenster</translation>
    </message>
    <message>
        <source>About Velmora</source>
        <translation>Über Velmora</translation>
    </message>
    <message>
        <source>The program&apos;s name, version and makers</source>
        <translation>Name, Version und Hersteller des Programms</translation>
    </message>
</context>
<context>
    <name>velmora::gui::Tdetails</name>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Closes the details</source>
        <translation>Schließt die Details</translation>
    </message>
    <message>
        <source>Where each trojan was found and what was done</source>
        <translation>Wo jeder Trojaner gefunden und was getan wurde</translation>
    </message>
</context>
<context>
    <name>velmora::gui::TrojanListDialog</name>
    <message>
        <source>Go to online database</source>
        <translation>Zur Online-Datenbank</translation>
    </message>
    <message>
        <source>Trojan List</source>
        <translation>Trojanerliste</translation>
    </message>
    <message>
        <source>Choose a trojan to see its description</source>
        <translation>Wählen Sie einen Trojaner, um seine Beschreibung zu sehen</translation>
    </message>
    <message>
        <source>Trojans</source>
        <translation>Trojaner</translation>
    </message>
    <message>
        <source>The chosen trojan&apos;s dates and description</source>
        <translation>Daten und Beschreibung des gewählten Trojaners</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>&amp;Quick Search:</source>
        <translation>Sch&amp;nellsuche:</translation>
    </message>
    <message>
        <source>Chooses the first trojan whose name begins so</source>
        <translation>Wählt den ersten Trojaner, dessen Name so beginnt</translation>
    </message>
    <message>
        <source>Opens the online trojan database</source>
        <translation>Öffnet die Online-Trojanerdatenbank</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Closes the trojan list</source>
        <translation>Schließt die Trojanerliste</translation>
    </message>
</context>
<context>
    <name>velmora::gui::UpdateWindow</name>
    <message>
        <source>Update</source>
        <translation>Aktualisierung</translation>
    </message>
    <message>
        <source>Starting the updater...</source>
        <translation>Das Aktualisierungsprogramm wird gestartet...</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>The updater %1 could not be started.</source>
        <translation>Das Aktualisierungsprogramm %1 konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>The update failed.</source>
        <translation>Die Aktualisierung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The updater ended with status %1.</source>
        <translation>Das Aktualisierungsprogramm endete mit Status %1.</translation>
    </message>
</context>
</TS>
