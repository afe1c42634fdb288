#include "platform/office/OfficeConvert.h"

#include "platform/base/Errors.h"
#include "platform/office/OfficeError.h"
#include "platform/system/ChildWatch.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QMutex g_programLock;
QString g_program;
bool g_programSet = false;

QString searchProgram() {
    for (const QString& name : {u"soffice"_s, u"libreoffice"_s}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
    for (const QString& path :
         {u"/usr/lib/libreoffice/program/soffice"_s, u"/opt/libreoffice/program/soffice"_s})
        if (QFileInfo(path).isExecutable()) return path;
    return QString();
}

// The kind of file the user asked for, for the message when LibreOffice is missing.
QString fileKind(const QString& source, const QString& target) {
    const QString t = QFileInfo(target).suffix().toLower();
    const QString s = QFileInfo(source).suffix().toLower();
    const QString kind = (t == u"xlsx" || t.isEmpty()) ? s : t;
    return kind.isEmpty() ? u"Office"_s : u'.' + kind;
}

// The private profile opens every document with macros switched off: templates come from other
// people's files (.xltm, .dotm, legacy .xls/.dot with VBA), and nothing in them may run here.
// Formulas are computed again on loading, so totals over rows a filler inserted are right.
const char KProfileSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
    "oor:name=\"MacroSecurityLevel\" "
    "oor:op=\"fuse\"><value>3</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
    "oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
    "oor:op=\"fuse\"><value>0</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"ODFRecalcMode\" "
    "oor:op=\"fuse\"><value>0</value></prop></item>\n"
    "</oor:items>\n";

// The installation's own version (share/registry/main.xcd beside the program folder), read once
// per program. Written into a new profile as the version it last ran, it keeps LibreOffice from
// running its graphics self-test on every start: a fresh profile otherwise looks like the first
// start after an update, which costs several seconds of drawing per conversion.
QString installedVersion(const QString& exe) {
    static QMutex lock;
    static QHash<QString, QString> versions;
    QMutexLocker locked(&lock);
    const auto known = versions.constFind(exe);
    if (known != versions.cend()) return *known;
    QString version;
    QFile xcd(QFileInfo(QFileInfo(exe).canonicalFilePath()).dir().filePath(u"../share/registry/main.xcd"_s));
    if (xcd.size() < (64 << 20) && xcd.open(QIODevice::ReadOnly)) {
        const QByteArray text = xcd.readAll();
        const qsizetype prop = text.indexOf("<prop oor:name=\"ooSetupVersion\">");
        const qsizetype open = prop < 0 ? -1 : text.indexOf("<value>", prop);
        const qsizetype close = open < 0 ? -1 : text.indexOf("</value>", open);
        if (close > open && close - open < 40) {
            const QString found = QString::fromUtf8(text.mid(open + 7, close - open - 7)).trimmed();
            // Only a plain version number goes into the settings we write.
            bool plain = !found.isEmpty();
            for (const QChar c : found)
                plain = plain && (c.isDigit() || c == u'.');
            if (plain) version = found;
        }
    }
    versions.insert(exe, version);
    return version;
}

QByteArray profileSettings(const QString& exe) {
    QByteArray settings(KProfileSettings);
    const QString version = installedVersion(exe);
    if (!version.isEmpty())
        settings.replace("</oor:items>", "<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
                                         "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>" +
                                             version.toUtf8() + "</value></prop></item>\n</oor:items>");
    return settings;
}

// A profile LibreOffice has once completed (the first start of an empty profile restarts the
// office once more), kept in the user's cache folder per program, version and settings and copied
// for each later run: every run still has a private profile, but LibreOffice sets one up once per
// machine rather than once per conversion (each test program, each client start).
QString preparedProfileDir(const QString& exe) {
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(QFileInfo(exe).canonicalFilePath().toUtf8());
    key.addData(installedVersion(exe).toUtf8());
    key.addData(profileSettings(exe));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return QString();
    return cache + u"/kvo/office-profile-"_s + QString::fromLatin1(key.result().toHex().left(16));
}

bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = source.relativeFilePath(path);
        // A run's own temporary files and lock stay with that run.
        if (relative == u"user/temp"_s || relative.startsWith(u"user/temp/"_s) ||
            info.fileName() == u".lock"_s)
            continue;
        if (info.isSymLink()) continue;
        const QString target = to + u'/' + relative;
        if (info.isDir()) {
            if (!QDir().mkpath(target)) return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// Fills `profile` from the prepared profile of `exe`; false when there is none (yet).
bool usePreparedProfile(const QString& exe, const QString& profile) {
    const QString prepared = preparedProfileDir(exe);
    if (prepared.isEmpty() || !QFileInfo(prepared + u"/user/registrymodifications.xcu"_s).exists())
        return false;
    if (copyTree(prepared, profile)) return true;
    QDir(profile).removeRecursively();
    return false;
}

// Keeps the profile of a run that succeeded as the prepared one of `exe`, unless there is one: copied
// beside it and renamed into place, so a run in another process sees it whole or not at all. Only a
// profile LibreOffice completed (its configuration and extension folders made) is kept.
void keepPreparedProfile(const QString& exe, const QString& profile) {
    const QString prepared = preparedProfileDir(exe);
    if (prepared.isEmpty() || QFileInfo::exists(prepared)) return;
    if (!QDir(profile + u"/user/config"_s).exists() || !QDir(profile + u"/user/extensions"_s).exists())
        return;
    const QString staging = prepared + u".new-"_s + QString::number(QCoreApplication::applicationPid()) +
                            u'-' + QString::number(quintptr(&profile), 16);
    QDir(staging).removeRecursively();
    if (QDir().mkpath(staging) && copyTree(profile, staging) && QDir().rename(staging, prepared)) return;
    QDir(staging).removeRecursively();
}

void killGroup(QProcess& p) {
    const qint64 pid = p.processId();
    if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
}

// Whether a process of the group still runs: one killed stays a zombie until its parent reaps it,
// and that one writes nothing any more.
bool groupRunning(pid_t Group) {
    const QDir proc(u"/proc"_s);
    if (!proc.exists()) return ::kill(-Group, 0) == 0;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (!number) continue;
        QFile stat(proc.filePath(entry + u"/stat"_s));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid pgrp …": the name may hold anything, so read after its last ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
        if (fields.size() < 3 || fields[0] == "Z" || fields[0] == "X") continue;
        if (fields[2].toLongLong() == Group) return true;
    }
    return false;
}

// Whether the process runs: one killed stays a zombie (and answers a signal) until its parent
// reaps it.
bool processRunning(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const QByteArray state = line.mid(line.lastIndexOf(')') + 1).trimmed().left(1);
    return state != "Z" && state != "X";
}

// The folders of our offices (a run's work folder, the resident's folder) are named after the
// process that made them and hold a note of it ("owner": process id and start time), so a later
// start can tell the folders of a program that is gone from those of one that runs.
const QString KFolderPrefix = u"kvo-office-"_s;

// The start time of a process (field 22 of its stat line), empty when it does not run.
QByteArray startTimeOf(qint64 Pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(Pid));
    if (!stat.open(QIODevice::ReadOnly)) return QByteArray();
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    // After the name: state is field 3, start time field 22.
    return fields.size() > 19 ? fields[19] : QByteArray();
}

std::unique_ptr<QTemporaryDir> makeOfficeFolder() {
    const qint64 pid = QCoreApplication::applicationPid();
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + KFolderPrefix +
                                               QString::number(pid) + u"-XXXXXX"_s);
    if (!dir->isValid()) return dir;
    QFile owner(QDir(dir->path()).filePath(u"owner"_s));
    if (owner.open(QIODevice::WriteOnly))
        owner.write(QByteArray::number(pid) + ' ' + startTimeOf(pid) + '\n');
    return dir;
}

// LibreOffice's accepting pipe of that name, a socket file in the temporary folder.
QStringList pipeFiles(const QString& name) {
    const QString file = u"OSL_PIPE_%1_%2"_s.arg(::getuid()).arg(name);
    return {u"/tmp/"_s + file, u"/var/tmp/"_s + file};
}

// The pipe by which LibreOffice finds an office already running on a profile: named after the MD5
// of the profile's URL as UTF-16, each byte in hex without leading zeros.
QString singleInstancePipe(const QString& profileUrl) {
    const QByteArray text(reinterpret_cast<const char*>(profileUrl.utf16()), profileUrl.size() * 2);
    QString name = u"SingleOfficeIPC_"_s;
    for (const char b : QCryptographicHash::hash(text, QCryptographicHash::Md5))
        name += QString::number(uchar(b), 16);
    return name;
}

// Removes the socket files of pipes whose office was killed (it cannot remove them itself).
void removePipes(const QStringList& names) {
    for (const QString& name : names)
        for (const QString& f : pipeFiles(name))
            QFile::remove(f);
}

bool pipeExists(const QString& name) {
    for (const QString& f : pipeFiles(name))
        if (QFileInfo::exists(f)) return true;
    return false;
}

// Kills the group and waits (a few seconds at most) until none of it runs.
void killGroupAndWait(pid_t Group, QProcess* Leader) {
    ::kill(-Group, SIGKILL);
    if (Leader && Leader->thread() == QThread::currentThread()) Leader->waitForFinished(5000);
    QElapsedTimer waited;
    waited.start();
    while (groupRunning(Group) && waited.elapsed() < 5000)
        QThread::msleep(10);
}

// The LibreOffice kept running in resident mode: started with a document of its own open (with no
// document left it would end after the first conversion handed to it) and an accepting pipe whose
// appearance says it is ready; later runs with its profile hand their conversion to it. Its folder
// goes with it: stopped when the application object goes, or at the latest when this process ends.
struct TResident {
    std::unique_ptr<QTemporaryDir> dir;
    QProcess* process = nullptr; // kept for the life of the process
    qint64 pid = 0;
    QString pipe;                       // its accepting pipe
    QString profileUrl;                 // its profile, which names its single-instance pipe
    std::unique_ptr<TChildWatch> watch; // ends it with its folder should this program die
    bool cleanUpRegistered = false;
    ~TResident() { stop(false); }
    bool alive() const { return pid > 0 && processRunning(pid_t(pid)); }
    QString profile() const { return QDir(dir->path()).filePath(u"profile"_s); }
    void stop(bool reap) {
        if (pid > 0) killGroupAndWait(pid_t(pid), reap ? process : nullptr);
        pid = 0;
        dir.reset();
        // A killed office leaves its pipes' socket files behind.
        if (!pipe.isEmpty()) removePipes({pipe, singleInstancePipe(profileUrl)});
        pipe.clear();
        profileUrl.clear();
        watch.reset(); // what it watched is gone
    }
};

QMutex g_residentLock;
bool g_residentOn = false;
TResident g_resident;

// Every way out through the application object's end (a window closed, the event loop left on a
// signal) takes the resident office with it.
void stopResidentAtExit() {
    {
        QMutexLocker lock(&g_residentLock);
        g_resident.cleanUpRegistered = false;
    }
    TOfficeConvert::stopResident();
}

// Starts the resident LibreOffice when none runs, without waiting for it to be ready; false when
// it cannot.
bool startResidentProcess(const QString& exe) {
    if (g_resident.alive()) return true;
    g_resident.stop(true); // what is left of one that ended
    auto dir = makeOfficeFolder();
    if (!dir->isValid()) return false;
    const QDir d(dir->path());
    const QString profile = d.filePath(u"profile"_s);
    if (!usePreparedProfile(exe, profile)) {
        QDir(profile).removeRecursively();
        d.mkpath(u"profile/user"_s);
        QFile settings(d.filePath(u"profile/user/registrymodifications.xcu"_s));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(profileSettings(exe)) < 0) return false;
    }
    QFile keep(d.filePath(u"resident.txt"_s));
    if (!keep.open(QIODevice::WriteOnly) || keep.write(" ") < 0) return false;
    keep.close();
    const QString pipe = u"kvo_office_%1_%2"_s.arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
    if (!g_resident.process) g_resident.process = new QProcess;
    QProcess* p = g_resident.process;
    p->setProgram(exe);
    const QString profileUrl = QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded);
    p->setArguments({u"-env:UserInstallation="_s + profileUrl, u"--headless"_s, u"--invisible"_s,
                     u"--nologo"_s, u"--norestore"_s, u"--nolockcheck"_s,
                     u"--accept=pipe,name=%1;urp;"_s.arg(pipe), keep.fileName()});
    p->setWorkingDirectory(dir->path());
    // Its own temporary files in its folder too: killed, it could not remove them itself.
    d.mkpath(u"tmp"_s);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_s, d.filePath(u"tmp"_s));
    p->setProcessEnvironment(env);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    // Its own session (and group), watched: however this program ends, the office and its folder
    // and pipes go with it.
    QStringList leftovers{dir->path()};
    for (const QString& name : {pipe, singleInstancePipe(profileUrl)})
        leftovers << pipeFiles(name);
    auto watch = std::make_unique<TChildWatch>(leftovers);
    p->setChildProcessModifier([w = watch.get()] { w->EnterChild(); });
    p->start();
    if (!p->waitForStarted(30000)) return false;
    g_resident.watch = std::move(watch);
    g_resident.pid = p->processId();
    g_resident.dir = std::move(dir);
    g_resident.pipe = pipe;
    g_resident.profileUrl = profileUrl;
    if (!g_resident.cleanUpRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(stopResidentAtExit);
        g_resident.cleanUpRegistered = true;
    }
    return true;
}

// Starts the resident LibreOffice when none runs and waits until it takes work; false when it
// cannot (the caller converts the usual way).
bool ensureResident(const QString& exe, int timeoutMs) {
    if (!startResidentProcess(exe)) return false;
    // Its accepting pipe says it is ready (one started in the background may be ready long since).
    // Watched by its process id: the one that started it may be another thread.
    QElapsedTimer waited;
    waited.start();
    while (!pipeExists(g_resident.pipe)) {
        if (waited.elapsed() > timeoutMs || !processRunning(pid_t(g_resident.pid))) {
            g_resident.stop(true);
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

} // namespace

void TOfficeConvert::setResident(bool on) {
    QMutexLocker lock(&g_residentLock);
    g_residentOn = on;
}

bool TOfficeConvert::resident() {
    QMutexLocker lock(&g_residentLock);
    return g_residentOn;
}

void TOfficeConvert::startResident() {
    if (!resident()) return;
    const QString exe = program();
    if (exe.isEmpty() || !QFileInfo(exe).isExecutable()) return;
    QMutexLocker lock(&g_residentLock);
    if (g_residentOn) startResidentProcess(exe);
}

void TOfficeConvert::stopResident() {
    QMutexLocker lock(&g_residentLock);
    g_resident.stop(true);
}

qint64 TOfficeConvert::residentProcessId() {
    QMutexLocker lock(&g_residentLock);
    return g_resident.alive() ? g_resident.pid : 0;
}

namespace {

// Whether the program that made a folder of ours still runs: its process, started when the note
// in the folder says (a process id used again by another program does not count).
bool ownerRuns(qint64 Pid, const QString& Folder) {
    if (Pid == QCoreApplication::applicationPid()) return true;
    if (Pid <= 0 || !processRunning(pid_t(Pid))) return false;
    QFile note(QDir(Folder).filePath(u"owner"_s));
    if (!note.open(QIODevice::ReadOnly)) return true; // being made just now
    const QList<QByteArray> parts = note.readAll().simplified().split(' ');
    return parts.size() < 2 || parts[1].isEmpty() || parts[1] == startTimeOf(Pid);
}

// Ends every office running on a profile in Folder, with its process group.
void endOfficesIn(const QString& Folder) {
    const QByteArray setting = "-env:UserInstallation=";
    const QByteArray url = QUrl::fromLocalFile(Folder).toString(QUrl::FullyEncoded).toUtf8() + '/';
    std::vector<pid_t> groups;
    const QDir proc(u"/proc"_s);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile cmdline(proc.filePath(entry + u"/cmdline"_s));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        bool ours = false;
        for (const QByteArray& argument : cmdline.readAll().split('\0'))
            ours = ours || (argument.startsWith(setting) && argument.mid(setting.size()).startsWith(url));
        if (!ours) continue;
        QFile stat(proc.filePath(entry + u"/stat"_s));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
        const pid_t group = fields.size() > 2 ? pid_t(fields[2].toLongLong()) : 0;
        // Never this program's own group.
        if (group > 1 && group != ::getpgrp()) groups.push_back(group);
        ::kill(pid_t(pid), SIGKILL);
    }
    for (const pid_t g : groups)
        killGroupAndWait(g, nullptr);
}

} // namespace

void TOfficeConvert::removeLeftovers() {
    const QDir temp(QDir::tempPath());
    const QStringList names = temp.entryList({KFolderPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot |
                                                                         QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        bool number = false;
        const qint64 owner = name.mid(KFolderPrefix.size()).section(u'-', 0, 0).toLongLong(&number);
        const QString folder = temp.filePath(name);
        if (!number || ownerRuns(owner, folder)) continue;
        endOfficesIn(folder);
        // The pipes its office could not remove: the resident's, named after the owner, and the
        // one named after the profile.
        removePipes({singleInstancePipe(
            QUrl::fromLocalFile(QDir(folder).filePath(u"profile"_s)).toString(QUrl::FullyEncoded))});
        for (const QString& tmp : {u"/tmp"_s, u"/var/tmp"_s})
            for (const QString& pipe :
                 QDir(tmp).entryList({u"OSL_PIPE_%1_kvo_office_%2_*"_s.arg(::getuid()).arg(owner)},
                                     QDir::AllEntries | QDir::System))
                QFile::remove(tmp + u'/' + pipe);
        QDir(folder).removeRecursively();
    }
}

QString TOfficeConvert::program() {
    QMutexLocker lock(&g_programLock);
    if (!g_programSet) {
        g_program = searchProgram();
        g_programSet = true;
    }
    return g_program;
}

void TOfficeConvert::setProgram(const QString& path) {
    QMutexLocker lock(&g_programLock);
    g_program = path.isEmpty() ? searchProgram() : path;
    g_programSet = true;
}

void TOfficeConvert::convert(const QString& source, const QString& target, const QString& filter,
                             int timeoutMs, const QString& shownName, const QString& inputFilter,
                             const std::atomic<bool>* cancelled) {
    const QString shown = shownName.isEmpty() ? QFileInfo(source).fileName() : shownName;
    const QString exe = program();
    const QString missing = u"没有找到 LibreOffice，无法打开或保存 %1 文件"_s.arg(fileKind(source, target));
    if (exe.isEmpty() || !QFileInfo(exe).isExecutable()) throw EOfficeError(missing);

    const std::unique_ptr<QTemporaryDir> folder = makeOfficeFolder();
    const QTemporaryDir& work = *folder;
    if (!work.isValid()) throw EOfficeError(u"无法创建临时文件夹：%1"_s.arg(work.errorString()));
    const QDir dir(work.path());
    dir.mkpath(u"in"_s);
    dir.mkpath(u"out"_s);
    // In resident mode the resident LibreOffice converts (one conversion at a time): the run
    // started here only hands the work over, which costs a fraction of an office's start. Should
    // it be gone, this run starts one of its own, as usual. A cancel ends the run that handed the
    // work over; the resident finishes it into a folder that is gone by then.
    std::unique_ptr<QMutexLocker<QMutex>> residentTurn;
    QString profile = dir.filePath(u"profile"_s);
    bool prepared = false;
    if (inputFilter.isEmpty()) {
        residentTurn = std::make_unique<QMutexLocker<QMutex>>(&g_residentLock);
        if (g_residentOn && ensureResident(exe, timeoutMs)) {
            profile = g_resident.profile();
            prepared = true; // kept as it is
        } else {
            residentTurn.reset();
        }
    }
    if (!residentTurn) prepared = usePreparedProfile(exe, profile);
    if (!prepared) {
        QDir(profile).removeRecursively();
        dir.mkpath(u"profile/user"_s);
        QFile settings(dir.filePath(u"profile/user/registrymodifications.xcu"_s));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(profileSettings(exe)) < 0)
            throw EOfficeError(u"无法创建临时文件：%1"_s.arg(settings.errorString()));
    }
    // The file's own name inside our own folder (an absolute path, so never read as an option):
    // LibreOffice names a sheet after its file, and formulas may refer to their own workbook.
    QString ownName = QFileInfo(source).fileName();
    if (ownName.isEmpty() || ownName.startsWith(u'.')) ownName.prepend(u"source"_s);
    const QString input = dir.filePath(u"in/"_s + ownName);
    if (!QFile::copy(source, input))
        throw EOfficeError(u"无法读取文件“%1”"_s.arg(QDir::toNativeSeparators(source)));

    // Should this program die meanwhile, the office of this run and its folder go with it.
    const QString ownPipe = singleInstancePipe(QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded));
    TChildWatch watch(residentTurn ? QStringList{work.path()}
                                   : QStringList{work.path()} + pipeFiles(ownPipe));
    QProcess proc;
    proc.setProgram(exe);
    QStringList arguments{u"-env:UserInstallation="_s +
                              QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                          u"--headless"_s,
                          u"--invisible"_s,
                          u"--nologo"_s,
                          u"--nodefault"_s,
                          u"--norestore"_s,
                          u"--nolockcheck"_s};
    if (!inputFilter.isEmpty()) arguments << u"--infilter="_s + inputFilter;
    arguments << u"--convert-to"_s << filter << u"--outdir"_s << dir.filePath(u"out"_s) << input;
    proc.setArguments(arguments);
    proc.setWorkingDirectory(work.path());
    // Its own process group, so a time-out stops the office process it spawns as well.
    proc.setChildProcessModifier([&watch] { watch.EnterChild(); });
    proc.start();
    if (!proc.waitForStarted(30000)) throw EOfficeError(missing);
    // Waited for in slices, so a cancel is seen at once.
    QElapsedTimer waited;
    waited.start();
    bool finished = false;
    bool stopped = false;
    while (!finished) {
        if (cancelled && cancelled->load()) {
            stopped = true;
            break;
        }
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0) break;
        finished = proc.waitForFinished(int(std::min<qint64>(left, cancelled ? 100 : left)));
    }
    killGroup(proc);
    // An office of its own killed before its end leaves its pipe; a resident's stays its own.
    if ((stopped || !finished) && !residentTurn)
        removePipes({singleInstancePipe(QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded))});
    if (stopped) {
        proc.waitForFinished(5000);
        throw EAbort();
    }
    if (!finished) {
        proc.waitForFinished(5000);
        throw EOfficeError(u"LibreOffice 转换文件“%1”超时（超过 %2 秒）"_s.arg(shown).arg(timeoutMs / 1000));
    }
    const QStringList produced = QDir(dir.filePath(u"out"_s)).entryList(QDir::Files);
    if (produced.isEmpty() || QFileInfo(dir.filePath(u"out/"_s + produced.first())).size() == 0) {
        QString detail = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
        const qsizetype nl = detail.lastIndexOf(u'\n');
        if (nl >= 0) detail = detail.mid(nl + 1);
        throw EOfficeError(u"LibreOffice 无法转换文件“%1”"_s.arg(shown) +
                           (detail.isEmpty() ? QString() : u"："_s + detail));
    }
    if (!prepared) keepPreparedProfile(exe, profile);
    QFile result(dir.filePath(u"out/"_s + produced.first()));
    QSaveFile out(target);
    if (!result.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
        out.write(result.readAll()) < 0 || !out.commit())
        throw EOfficeError(
            u"无法保存文件“%1”：%2"_s.arg(QDir::toNativeSeparators(target), out.errorString()));
}
