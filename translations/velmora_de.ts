<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CoreText</name>
    <message>
        <source>Ready.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanning...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading database...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shutting down...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retrieving trojan information for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 files scanned in %2m:%3s @ %4 files/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database v%1, dated %2, %3 trojan definitions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Examining drive %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan completed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clean completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanning active memory... one moment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gathering system information... one moment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 minute(s) and %2 second(s) @ %3 files/sec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 minute(s) and %2 second(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 minutes and %2 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to load the trojan database!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No trojans were detected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This trojan has already been cleaned.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log file %1 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log file %1 could not be opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The updater %1 could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The options cannot be changed while a scan or a clean runs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The options could not be stored in the registry. They hold for this session only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No drive of the prefix reaches these dropped items, so they are not scanned:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The problem report could not be saved to %1:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The problem report could not be saved to %1. The Details window shows it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There were problems detecting during scanning, do you wish to view the problem log?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There were problems detecting during cleaning, do you wish to view the problem log?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A clean of %1 was interrupted. Finish it now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unfinished clean in %1 has left:%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The help document %1 is missing. Reinstall Velmora to get it back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No web browser could be started for %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The help document is not installed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing can be restored while a scan or a clean runs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These saved window placements could not be deleted:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I think that would be rather silly, don&apos;t you?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset Saved Window Positions and Sizes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This action cannot cause any harm however it will take effect immediately, are you sure you want to do this?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No address of an online trojan database is set in this version of Velmora.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 lies on no drive of the Windows environment %2, so Velmora cannot name it. Choose a file on one of its drives.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>With &quot;%1&quot; in the list, Velmora never scans %2. Add it anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unfinished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing kept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put back what the clean of %1 changed (%2)? What has changed since is kept as it is. This record was restored before.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put back what the clean of %1 changed (%2)? What has changed since is kept as it is.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The clean of %1 is unfinished. Finish it first (the program asks at start-up), then restore it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The undo record could not be restored. The log says why.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 put back, %2 kept because it changed since the clean, %3 could not be put back.%4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, nor %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>files of type &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>any file on any drive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>any file on drive %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the files in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>any file in a folder whose path contains &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 text file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 text files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 renames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 keys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 removal at restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 removals at restart</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::AddIgnoreDialog</name>
    <message>
        <source>Add file type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Takes the type or name of a chosen file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select File</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::CleanPreview</name>
    <message>
        <source>  (nothing left to change)
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Before cleaning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cleaning will make these c&amp;hanges:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Each trojan to clean and what cleaning it removes or changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;lean</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Makes these changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes nothing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::EditIgnoreDialog</name>
    <message>
        <source>Edit file type</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::HelpWindow</name>
    <message>
        <source>Velmora Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The help document; links move within it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page before</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F&amp;orward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The next page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The list of contents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Find:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text to find; Enter finds the next place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find &amp;next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finds the next place of the text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::IgnoreEditor</name>
    <message>
        <source>&amp;Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Takes the entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A file type, a name or a folder to ignore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closes without a change</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::LogWindow</name>
    <message>
        <source>Session log - %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Session log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log&apos;s lines; new ones are added as they are written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Find:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text to find; Enter finds the next place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find &amp;next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finds the next place of the text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copies the marked lines, or the whole log, to the clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closes the log window</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Restore...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Trojan List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Using Velmora</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans the ticked drives</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>O&amp;ptions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes the options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tro&amp;jan List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lists the trojans of the database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>He&amp;lp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looks for a newer database and program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ends the program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan local fixe&amp;d drives</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan local &amp;removable drives</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan &amp;network drives</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>database info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy to Clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tick the drives to scan: Space or Enter ticks the current one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drives</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ticks every drive of this kind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program is ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program is busy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Busy light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right click to copy contents to the clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::OptionsDialog</name>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Scanning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clea&amp;ning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Logging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keeps the changed options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closes without a change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pages of options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the splash window while the program starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans the floppy drive when the program starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starts the resident guard with the desktop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forgets where the windows were and how large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File types, names and folders the scan passes over</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adds an entry to the ignore list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes the chosen entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removes the chosen entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looks inside compressed files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans hidden files that are programs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keeps a copy of every file a clean removes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cleans what a scan found without asking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows what Clean Selected and Clean All will change before they do</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes a log of every session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chooses the log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keeps the log below a size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The largest log, in kilobytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looks for updates when the program starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reaches the update server through a proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uses the desktop&apos;s proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The proxy&apos;s address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The proxy&apos;s port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore files of type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log size in kilobytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show s&amp;plash screen at startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan &amp;floppy drive at startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run Ombri&amp;x! at startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Reset Saved Window Positions and Sizes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan inside co&amp;mpressed files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan for &amp;hidden executables</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Ignore files of type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make a &amp;backup instead of removing files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Automatically clean trojans after scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As&amp;k before cleaning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log &amp;to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Restrict log file size to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;heck for updates at startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use &amp;proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use &amp;default proxy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Po&amp;rt:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select File/Path</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::RestoreWindow</name>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Undo records of past cleans:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trojans</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes kept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>State</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Each clean&apos;s date, trojans, what it kept and whether it was restored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Puts back what the chosen clean changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::ScanDialog</name>
    <message>
        <source>Statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files scanned:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elapsed time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trojans found:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;lean Selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clean &amp;All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Minimize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time left:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Trojan DB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moves while the scan runs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan animation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How much of the scan is done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How much of the compressed file is unpacked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archive progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder or file being scanned</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The member of the compressed file being scanned</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Archive member</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files scanned</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Elapsed time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trojans found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The trojans found; choose one to clean it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stops the scan, or closes the window once it ended</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cleans the chosen trojan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cleans every trojan found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimizes the program&apos;s windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows where each trojan was found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the chosen trojan in the trojan list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::ShutdownWindow</name>
    <message>
        <source>Performing logfile maintenence... one moment please</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log maintenance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How much of the log maintenance is done</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::SplashWindow</name>
    <message>
        <source>Loading the database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How much of the database is loaded</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::Tabout</name>
    <message>
        <source>&amp;Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closes the window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Velmora</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program&apos;s name, version and makers</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::Tdetails</name>
    <message>
        <source>Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closes the details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where each trojan was found and what was done</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::gui::TrojanListDialog</name>
    <message>
        <source>Go to online database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trojan List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a trojan to see its description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trojans</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chosen trojan&apos;s dates and description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quick Search:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chooses the first trojan whose name begins so</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the online trojan database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closes the trojan list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
