// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// One copy per user: the lock is held while the holder lives and gone when it
// dies, however it dies; it goes where only this user can reach, passing over
// whatever another user may have planted; and a second start learns where
// the running copy shows.
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/one_copy/single_instance.h"

using marumi::SingleInstance;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

// A runtime folder, a state and a cache folder, and a private folder of
// ours that planted links point at, all in one throw-away folder; the
// environment points the lock at the first three.
struct Sandbox {
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();

    fs::path runtime() const { return root / "runtime"; }
    fs::path state() const { return root / "state"; }
    fs::path cache() const { return root / "cache"; }
    fs::path victim() const { return root / "victim"; }
    fs::path stateFolder() const { return state() / "marumi2"; }
    fs::path cacheFolder() const { return cache() / "marumi2"; }
    fs::path lockIn(const fs::path &folder) const { return folder / "marumi2.lock"; }

    Sandbox()
    {
        ::mkdir(runtime().c_str(), 0700);
        ::mkdir(state().c_str(), 0755);
        ::mkdir(cache().c_str(), 0755);
        ::mkdir(victim().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        ::setenv("XDG_STATE_HOME", state().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cache().c_str(), 1);
        ::setenv("HOME", (root / "home").c_str(), 1);
    }
    ~Sandbox()
    {
        // Let the temporary folder go, whatever the case made of it.
        for (const auto &entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_directory() && !entry.is_symlink())
                ::chmod(entry.path().c_str(), 0700);
        }
    }
};

void makeFolder(const fs::path &path, mode_t mode)
{
    ::mkdir(path.c_str(), 0700);
    ::chmod(path.c_str(), mode);
}

void makeFile(const fs::path &path)
{
    ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
}

// Made by root as another user could have made it.
void giveToNobody(const fs::path &path)
{
    (void)!::chown(path.c_str(), kNobody, kNobody);
}

enum class Where { Runtime, State, Cache, Nowhere };

struct LockCase {
    const char *name;
    void (*plant)(const Sandbox &);
    Where where;
    bool needsRoot; // to make a file of another user
};

const std::array kLockCases{
    LockCase{"runtime folder private", [](const Sandbox &) {}, Where::Runtime, false},
    LockCase{"no runtime folder named", [](const Sandbox &) { ::unsetenv("XDG_RUNTIME_DIR"); },
             Where::State, false},
    LockCase{"runtime folder relative", [](const Sandbox &) { ::setenv("XDG_RUNTIME_DIR", "runtime", 1); },
             Where::State, false},
    // Made as the toolkit would make it a moment later.
    LockCase{"runtime folder missing", [](const Sandbox &s) { ::rmdir(s.runtime().c_str()); },
             Where::Runtime, false},
    LockCase{"runtime folder's parent missing",
             [](const Sandbox &s) { ::setenv("XDG_RUNTIME_DIR", (s.root / "gone" / "run").c_str(), 1); },
             Where::State, false},
    LockCase{"runtime folder not writable",
             [](const Sandbox &s) { ::chmod(s.runtime().c_str(), 0500); }, Where::State, false},
    LockCase{"runtime folder shared", [](const Sandbox &s) { ::chmod(s.runtime().c_str(), 0755); },
             Where::State, false},
    LockCase{"runtime folder a link",
             [](const Sandbox &s) {
                 ::rmdir(s.runtime().c_str());
                 fs::create_directory_symlink(s.victim(), s.runtime());
             },
             Where::State, false},
    LockCase{"runtime folder of another user", [](const Sandbox &s) { giveToNobody(s.runtime()); },
             Where::State, true},
    LockCase{"lock file of another user",
             [](const Sandbox &s) {
                 makeFile(s.lockIn(s.runtime()));
                 giveToNobody(s.lockIn(s.runtime()));
             },
             Where::State, true},
    LockCase{"lock file a link",
             [](const Sandbox &s) { fs::create_symlink(s.victim() / "target", s.lockIn(s.runtime())); },
             Where::State, false},
    LockCase{"lock file a folder", [](const Sandbox &s) { makeFolder(s.lockIn(s.runtime()), 0700); },
             Where::State, false},
    LockCase{"lock file a FIFO", [](const Sandbox &s) { ::mkfifo(s.lockIn(s.runtime()).c_str(), 0600); },
             Where::State, false},
    LockCase{"state folder of another user",
             [](const Sandbox &s) {
                 ::unsetenv("XDG_RUNTIME_DIR");
                 makeFolder(s.stateFolder(), 0700);
                 giveToNobody(s.stateFolder());
             },
             Where::Cache, true},
    LockCase{"state folder a link",
             [](const Sandbox &s) {
                 ::unsetenv("XDG_RUNTIME_DIR");
                 fs::create_directory_symlink(s.victim(), s.stateFolder());
             },
             Where::Cache, false},
    LockCase{"state folder shared",
             [](const Sandbox &s) {
                 ::unsetenv("XDG_RUNTIME_DIR");
                 makeFolder(s.stateFolder(), 0777);
             },
             Where::Cache, false},
    LockCase{"state folder not writable",
             [](const Sandbox &s) {
                 ::unsetenv("XDG_RUNTIME_DIR");
                 makeFolder(s.stateFolder(), 0500);
             },
             Where::Cache, false},
    LockCase{"state lock file a link",
             [](const Sandbox &s) {
                 ::unsetenv("XDG_RUNTIME_DIR");
                 makeFolder(s.stateFolder(), 0700);
                 fs::create_symlink(s.victim() / "target", s.lockIn(s.stateFolder()));
             },
             Where::Cache, false},
    LockCase{"state home a plain file",
             [](const Sandbox &s) {
                 ::unsetenv("XDG_RUNTIME_DIR");
                 ::rmdir(s.state().c_str());
                 makeFile(s.state());
             },
             Where::Cache, false},
    LockCase{"runtime and state folders planted",
             [](const Sandbox &s) {
                 ::chmod(s.runtime().c_str(), 0755);
                 fs::create_directory_symlink(s.victim(), s.stateFolder());
             },
             Where::Cache, false},
    // The home's folders are the user's to make, parents and all.
    LockCase{"state home missing",
             [](const Sandbox &s) {
                 ::unsetenv("XDG_RUNTIME_DIR");
                 ::rmdir(s.state().c_str());
             },
             Where::State, false},
    LockCase{"every folder planted",
             [](const Sandbox &s) {
                 ::chmod(s.runtime().c_str(), 0755);
                 fs::create_directory_symlink(s.victim(), s.stateFolder());
                 makeFolder(s.cacheFolder(), 0777);
             },
             Where::Nowhere, false},
    LockCase{"state and cache homes plain files",
             [](const Sandbox &s) {
                 ::unsetenv("XDG_RUNTIME_DIR");
                 for (const fs::path &home : {s.state(), s.cache()}) {
                     ::rmdir(home.c_str());
                     makeFile(home);
                 }
             },
             Where::Nowhere, false},
};

// A first copy starts with the folders one way; then they change, as a
// session, the toolkit or the user may change them; a second copy starts.
struct LaterCase {
    const char *name;
    void (*before)(const Sandbox &);
    void (*between)(const Sandbox &);
};

const std::array kLaterCases{
    LaterCase{"runtime folder made in between",
              [](const Sandbox &s) { ::rmdir(s.runtime().c_str()); },
              [](const Sandbox &s) {
                  // As the toolkit does, if it finds none.
                  ::mkdir(s.runtime().c_str(), 0700);
              }},
    LaterCase{"runtime folder's parent made in between",
              [](const Sandbox &s) { ::setenv("XDG_RUNTIME_DIR", (s.root / "parent" / "run").c_str(), 1); },
              [](const Sandbox &s) { ::mkdir((s.root / "parent").c_str(), 0755); }},
    LaterCase{"runtime folder shared, then private",
              [](const Sandbox &s) { ::chmod(s.runtime().c_str(), 0755); },
              [](const Sandbox &s) { ::chmod(s.runtime().c_str(), 0700); }},
    LaterCase{"runtime folder private, then shared",
              [](const Sandbox &) {},
              [](const Sandbox &s) { ::chmod(s.runtime().c_str(), 0755); }},
    LaterCase{"runtime folder a link, then a real one",
              [](const Sandbox &s) {
                  ::rmdir(s.runtime().c_str());
                  fs::create_directory_symlink(s.victim(), s.runtime());
              },
              [](const Sandbox &s) {
                  fs::remove(s.runtime());
                  ::mkdir(s.runtime().c_str(), 0700);
              }},
    LaterCase{"runtime folder named in between",
              [](const Sandbox &) { ::unsetenv("XDG_RUNTIME_DIR"); },
              [](const Sandbox &s) { ::setenv("XDG_RUNTIME_DIR", s.runtime().c_str(), 1); }},
    LaterCase{"state folder planted, then gone",
              [](const Sandbox &s) {
                  ::unsetenv("XDG_RUNTIME_DIR");
                  makeFolder(s.stateFolder(), 0777);
              },
              [](const Sandbox &s) { ::rmdir(s.stateFolder().c_str()); }},
};

fs::path expectedLock(const Sandbox &s, Where where)
{
    switch (where) {
    case Where::Runtime: return s.lockIn(s.runtime());
    case Where::State: return s.lockIn(s.stateFolder());
    case Where::Cache: return s.lockIn(s.cacheFolder());
    case Where::Nowhere: break;
    }
    return {};
}

// Names, owners and modes of everything in the sandbox, links not followed.
std::set<std::string> listing(const fs::path &root)
{
    std::set<std::string> all;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        all.insert(entry.path().string() + " " + std::to_string(info.st_uid) + " "
                   + std::to_string(info.st_mode));
    }
    return all;
}

// Runs `body` in a child process and gives its exit status: a second copy
// of the program, as far as the lock can tell.
template <typename Body>
int inChild(Body body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void secondHolderIsRefused();
    void crashedHolderLeavesNoLock();
    void lockPlaces_data();
    void lockPlaces();
    void homeFoldersFromEnvironment();
    void holderSaysWhereItShows();
    void laterFolders_data();
    void laterFolders();
    void lostLockIsTakenAgain_data();
    void lostLockIsTakenAgain();
    void lockTakenOverInBetween();
    void nowhereToTakeItAgain();
    void holderDisplayFromAnOddFile();

private:
    static constexpr std::array kVariables{"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CACHE_HOME", "HOME"};
    std::array<QByteArray, kVariables.size()> saved_;
};

void TestSingleInstance::initTestCase()
{
    for (std::size_t i = 0; i < kVariables.size(); ++i)
        saved_[i] = qgetenv(kVariables[i]);
}

void TestSingleInstance::cleanup()
{
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
        if (saved_[i].isNull())
            qunsetenv(kVariables[i]);
        else
            qputenv(kVariables[i], saved_[i]);
    }
}

void TestSingleInstance::secondHolderIsRefused()
{
    Sandbox sandbox;
    {
        SingleInstance first;
        QCOMPARE(first.state(), SingleInstance::State::Acquired);
        // A lock taken through another open file description conflicts, as
        // it would from another process.
        SingleInstance second;
        QCOMPARE(second.state(), SingleInstance::State::HeldByOther);
        QCOMPARE(second.lockFile(), first.lockFile());
    }
    SingleInstance again;
    QCOMPARE(again.state(), SingleInstance::State::Acquired);
}

void TestSingleInstance::crashedHolderLeavesNoLock()
{
    Sandbox sandbox;
    const pid_t child = fork();
    if (child == 0) {
        SingleInstance held;
        ::raise(SIGKILL); // dies holding the lock, leaving the file behind
    }
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(fs::exists(sandbox.lockIn(sandbox.runtime())));
    SingleInstance next;
    QCOMPARE(next.state(), SingleInstance::State::Acquired);
}

void TestSingleInstance::lockPlaces_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t row = 0; row < kLockCases.size(); ++row)
        QTest::newRow(kLockCases[row].name) << int(row);
}

// Wherever the lock goes, a second copy with the same environment finds it
// held there; whatever was planted stays as it was.
void TestSingleInstance::lockPlaces()
{
    QFETCH(int, row);
    const LockCase &lockCase = kLockCases[std::size_t(row)];
    if (lockCase.needsRoot && ::geteuid() != 0)
        QSKIP("only root can make a file of another user");
    Sandbox sandbox;
    lockCase.plant(sandbox);
    const fs::path expected = expectedLock(sandbox, lockCase.where);
    const auto before = listing(sandbox.root);
    {
        // Looking for a running copy makes and locks nothing.
        const SingleInstance look(SingleInstance::Mode::Look);
        QCOMPARE(look.state(), SingleInstance::State::Unavailable);
        QCOMPARE(listing(sandbox.root), before);
    }

    SingleInstance first;
    QCOMPARE(first.lockFile(), expected);
    if (lockCase.where == Where::Nowhere) {
        QCOMPARE(first.state(), SingleInstance::State::Unavailable);
        QCOMPARE(listing(sandbox.root), before);
        return;
    }
    QCOMPARE(first.state(), SingleInstance::State::Acquired);
    const int second = inChild([&] {
        SingleInstance other;
        const SingleInstance look(SingleInstance::Mode::Look);
        return other.state() == SingleInstance::State::HeldByOther && other.lockFile() == expected
                && look.state() == SingleInstance::State::HeldByOther && look.lockFile() == expected
            ? 0 : 1;
    });
    QCOMPARE(second, 0);

    struct stat folder {};
    QCOMPARE(::lstat(expected.parent_path().c_str(), &folder), 0);
    QCOMPARE(folder.st_mode & 07777, mode_t(0700));
    QCOMPARE(folder.st_uid, ::geteuid());
    // Besides the lock file and its folders, everything is as it was.
    auto unchanged = [&](std::set<std::string> all) {
        std::erase_if(all, [&](const std::string &line) {
            const std::string path = line.substr(0, line.rfind(' ', line.rfind(' ') - 1));
            return expected.string() == path || expected.string().starts_with(path + "/");
        });
        return all;
    };
    QCOMPARE(unchanged(listing(sandbox.root)), unchanged(before));
}

// The XDG base directories' defaults; never a shared folder.
void TestSingleInstance::homeFoldersFromEnvironment()
{
    struct Row {
        const char *state, *cache, *home; // nullptr: unset
        std::vector<fs::path> folders;
    };
    const std::string passwdHome = ::getpwuid(::geteuid())->pw_dir;
    const std::array rows{
        Row{"/s", "/c", "/h", {"/s/marumi2", "/c/marumi2"}},
        Row{nullptr, nullptr, "/h", {"/h/.local/state/marumi2", "/h/.cache/marumi2"}},
        Row{"relative", "", "/h", {"/h/.local/state/marumi2", "/h/.cache/marumi2"}},
        Row{nullptr, "/c", nullptr,
            {fs::path(passwdHome) / ".local/state/marumi2", "/c/marumi2"}},
        Row{nullptr, nullptr, "relative",
            {fs::path(passwdHome) / ".local/state/marumi2", fs::path(passwdHome) / ".cache/marumi2"}},
    };
    const auto put = [](const char *name, const char *value) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    for (const Row &row : rows) {
        qunsetenv("XDG_RUNTIME_DIR");
        put("XDG_STATE_HOME", row.state);
        put("XDG_CACHE_HOME", row.cache);
        put("HOME", row.home);
        std::vector<fs::path> folders;
        for (const SingleInstance::LockFolder &folder : SingleInstance::lockFolders())
            folders.push_back(folder.path);
        QCOMPARE(folders, row.folders);
    }
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    const auto folders = SingleInstance::lockFolders();
    QCOMPARE(folders.size(), std::size_t(3));
    QCOMPARE(folders.front().path, fs::path("/run/user/1000"));
}

// The running copy names its display; a second start reads it.
void TestSingleInstance::holderSaysWhereItShows()
{
    Sandbox sandbox;
    int toChild[2], fromChild[2];
    QCOMPARE(::pipe(toChild), 0);
    QCOMPARE(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        SingleInstance holder;
        char step = 0;
        // Says nothing at first, then a long name, then a shorter one.
        for (const char *display : {"", ":10.0", ":1"}) {
            if (*display && !holder.recordDisplay(display))
                ::_exit(1);
            (void)!::write(fromChild[1], "r", 1);
            (void)!::read(toChild[0], &step, 1);
        }
        ::_exit(holder.state() == SingleInstance::State::Acquired ? 0 : 1);
    }
    char step = 0;
    for (const char *expected : {"", ":10.0", ":1"}) {
        QCOMPARE(::read(fromChild[0], &step, 1), ssize_t(1));
        SingleInstance second;
        QCOMPARE(second.state(), SingleInstance::State::HeldByOther);
        QCOMPARE(second.holderDisplay(), std::string(expected));
        QVERIFY(!second.recordDisplay(":9")); // only the holder says
        (void)!::write(toChild[1], "n", 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestSingleInstance::holderDisplayFromAnOddFile()
{
    Sandbox sandbox;
    const fs::path lock = sandbox.lockIn(sandbox.runtime());
    struct Row {
        QByteArray content;
        std::string display;
    };
    for (const Row &row : {Row{":0\n", ":0"}, Row{"host:3.1\nmore\n", "host:3.1"},
                           Row{":0", ""},               // not finished writing
                           Row{"\x1b]0;x\x07\n", ""},   // terminal control
                           Row{QByteArray(300, 'a') + "\n", ""}}) {
        QFile file(QString::fromStdString(lock.string()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.content);
        file.close();
        SingleInstance holder;
        QCOMPARE(holder.state(), SingleInstance::State::Acquired);
        QCOMPARE(holder.holderDisplay(), std::string()); // a holder asks no one
        SingleInstance second;
        QCOMPARE(second.holderDisplay(), row.display);
    }
}

void TestSingleInstance::laterFolders_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t row = 0; row < kLaterCases.size(); ++row)
        QTest::newRow(kLaterCases[row].name) << int(row);
}

// Whatever folders appear, go or change after the first copy started, a
// second copy finds the first one's lock.
void TestSingleInstance::laterFolders()
{
    QFETCH(int, row);
    const LaterCase &later = kLaterCases[std::size_t(row)];
    Sandbox sandbox;
    later.before(sandbox);
    SingleInstance first;
    QCOMPARE(first.state(), SingleInstance::State::Acquired);
    later.between(sandbox);
    const fs::path held = first.lockFile();
    const int second = inChild([&] {
        const SingleInstance look(SingleInstance::Mode::Look);
        SingleInstance other;
        return other.state() == SingleInstance::State::HeldByOther && other.lockFile() == held
                && look.state() == SingleInstance::State::HeldByOther
            ? 0 : 1;
    });
    QCOMPARE(second, 0);
}

namespace {

bool notified(int fd, int waitMs = 1000)
{
    pollfd poll{fd, POLLIN, 0};
    return ::poll(&poll, 1, waitMs) == 1;
}

bool heldByAnother()
{
    return inChild([] { return SingleInstance().state() == SingleInstance::State::HeldByOther ? 0 : 1; })
        == 0;
}

} // namespace

void TestSingleInstance::lostLockIsTakenAgain_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("lock file deleted") << 0;
    QTest::newRow("lock file moved away") << 1;
    QTest::newRow("lock folder deleted") << 2;
    QTest::newRow("lock folder moved away") << 3;
}

// The holder hears of it, takes the lock again where a new start looks,
// and says its display there again; then a second copy is refused again.
void TestSingleInstance::lostLockIsTakenAgain()
{
    QFETCH(int, how);
    Sandbox sandbox;
    ::unsetenv("XDG_RUNTIME_DIR"); // its own folder, which may go
    SingleInstance holder;
    QCOMPARE(holder.state(), SingleInstance::State::Acquired);
    QVERIFY(holder.recordDisplay(":5"));
    QCOMPARE(holder.reclaimIfLost(), SingleInstance::Reclaim::Kept);
    QVERIFY(holder.changeNotifier() >= 0);
    QVERIFY(!notified(holder.changeNotifier(), 0)); // its own writes are no loss

    const fs::path lock = holder.lockFile();
    const fs::path folder = lock.parent_path();
    switch (how) {
    case 0: fs::remove(lock); break;
    case 1: fs::rename(lock, sandbox.root / "moved.lock"); break;
    case 2: fs::remove_all(folder); break;
    case 3: fs::rename(folder, sandbox.root / "moved"); break;
    }
    QVERIFY(notified(holder.changeNotifier()));
    QCOMPARE(holder.reclaimIfLost(), SingleInstance::Reclaim::Retaken);
    QCOMPARE(holder.lockFile(), lock);
    QVERIFY(fs::exists(lock));
    QCOMPARE(holder.reclaimIfLost(), SingleInstance::Reclaim::Kept);
    QVERIFY(heldByAnother());
    const int said = inChild([] { return SingleInstance().holderDisplay() == ":5" ? 0 : 1; });
    QCOMPARE(said, 0);
    // Watched again: a second loss is heard too.
    fs::remove(lock);
    QVERIFY(notified(holder.changeNotifier()));
    QCOMPARE(holder.reclaimIfLost(), SingleInstance::Reclaim::Retaken);
}

// A copy that started while the lock file was gone keeps the lock; the
// holder hears that it has been taken over.
void TestSingleInstance::lockTakenOverInBetween()
{
    Sandbox sandbox;
    SingleInstance holder;
    QCOMPARE(holder.state(), SingleInstance::State::Acquired);
    fs::remove(holder.lockFile());
    int toChild[2], fromChild[2];
    QCOMPARE(::pipe(toChild), 0);
    QCOMPARE(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        SingleInstance newcomer;
        const char state = newcomer.state() == SingleInstance::State::Acquired ? 'a' : 'x';
        (void)!::write(fromChild[1], &state, 1);
        char step = 0;
        (void)!::read(toChild[0], &step, 1);
        ::_exit(0);
    }
    char state = 0;
    QCOMPARE(::read(fromChild[0], &state, 1), ssize_t(1));
    QCOMPARE(state, 'a');
    QCOMPARE(holder.reclaimIfLost(), SingleInstance::Reclaim::TakenOver);
    (void)!::write(toChild[1], "n", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
}

void TestSingleInstance::nowhereToTakeItAgain()
{
    Sandbox sandbox;
    // The home's folders cannot be made: plain files stand in their way.
    for (const fs::path &home : {sandbox.state(), sandbox.cache()}) {
        ::rmdir(home.c_str());
        makeFile(home);
    }
    const fs::path session = sandbox.root / "session";
    ::mkdir(session.c_str(), 0755);
    ::setenv("XDG_RUNTIME_DIR", (session / "run").c_str(), 1);
    SingleInstance holder;
    QCOMPARE(holder.state(), SingleInstance::State::Acquired);
    // The session's folder goes, and the runtime folder in it cannot be made.
    fs::remove_all(session);
    QVERIFY(notified(holder.changeNotifier()));
    QCOMPARE(holder.reclaimIfLost(), SingleInstance::Reclaim::Gone);
    QCOMPARE(holder.changeNotifier(), -1);
}

QTEST_APPLESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
