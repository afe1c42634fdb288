#pragma once

#include <QString>

#include <atomic>

// Converts office files with LibreOffice in headless mode. Each run gets a private user profile
// (a copy of one LibreOffice completed once, kept in the user's cache folder) and working folder
// (so runs in parallel never meet), is stopped with everything it started when it exceeds its
// time, and leaves no temporary file behind. Every office started here ends with this program,
// however it ends (a watcher ends it and removes its folder when the program dies).
class TOfficeConvert {
public:
    static constexpr int KDefaultTimeoutMs = 120000;

    // The LibreOffice program found on this computer (soffice), or empty.
    static QString program();
    // Uses this program instead of searching for one; empty searches again.
    static void setProgram(const QString& path);
    static bool isAvailable() { return !program().isEmpty(); }

    // Resident mode: conversions (the previews and prints of filled templates, Excel exports in
    // the legacy format, legacy workbooks read) go to one LibreOffice this process starts on the
    // first of them and keeps until it ends, so only the first of a session waits for LibreOffice
    // to start (a shop prints and exports all day). Its private profile runs no macros either. Off
    // by default; the program switches it on.
    static void setResident(bool on);
    static bool resident();
    // Starts the resident LibreOffice in the background (resident mode on, LibreOffice there and
    // none running) and returns at once: the client does so once it is up, so that the first
    // preview finds it started rather than waiting for its start. Ended as any resident one.
    static void startResident();
    // The resident LibreOffice's process id, 0 when none runs (tests, the bench).
    static qint64 residentProcessId();
    // Ends the resident LibreOffice with everything it started and removes its folder (profile
    // included). Runs by itself when the application object goes, so every normal way out of a
    // program that started one cleans up; a later PDF starts a new one.
    static void stopResident();
    // Removes what the offices of programs that are gone left behind (a kill or a crash that came
    // before their watchers could act, a machine switched off): their folders in the temporary
    // folder, an office still running on one, its pipes. Folders of programs that run stay. The
    // client does this as it starts.
    static void removeLeftovers();

    // Converts `source` with LibreOffice's --convert-to `filter` ("xlsx:Calc MS Excel 2007 XML",
    // "xls:MS Excel 97", "csv:Text - txt - csv (StarCalc):44,34,76") and stores the result as
    // `target` (replaced only when the conversion succeeded). Throws EOfficeError when
    // LibreOffice is missing, fails or exceeds timeoutMs.
    // Messages name `shownName` (default: the source's file name). The source is handed over
    // under its own file name (a sheet named after its file keeps that name). `inputFilter`, when
    // given, tells LibreOffice how to read the source (--infilter). A set `cancelled` flag stops
    // LibreOffice with everything it started and raises EAbort.
    static void convert(const QString& source, const QString& target, const QString& filter,
                        int timeoutMs = KDefaultTimeoutMs, const QString& shownName = QString(),
                        const QString& inputFilter = QString(), const std::atomic<bool>* cancelled = nullptr);
};
