// One copy per user: the lock is held while the holder lives and gone when it
// dies, however it dies.
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include "app/single_instance.h"

using marumi::SingleInstance;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondHolderIsRefused();
    void crashedHolderLeavesNoLock();
    void defaultPlaceIsPrivate();
    void unusableRuntimeFolderFallsBack();
};

void TestSingleInstance::secondHolderIsRefused()
{
    QTemporaryDir dir;
    const std::filesystem::path lock = dir.filePath("marumi2.lock").toStdString();
    {
        SingleInstance first(lock);
        QCOMPARE(first.state(), SingleInstance::State::Acquired);
        // A lock taken through another open file description conflicts, as
        // it would from another process.
        SingleInstance second(lock);
        QCOMPARE(second.state(), SingleInstance::State::HeldByOther);
    }
    SingleInstance again(lock);
    QCOMPARE(again.state(), SingleInstance::State::Acquired);
}

void TestSingleInstance::crashedHolderLeavesNoLock()
{
    QTemporaryDir dir;
    const std::filesystem::path lock = dir.filePath("marumi2.lock").toStdString();
    const pid_t child = fork();
    if (child == 0) {
        SingleInstance held(lock);
        abort(); // dies holding the lock, leaving the file behind
    }
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(std::filesystem::exists(lock));
    SingleInstance next(lock);
    QCOMPARE(next.state(), SingleInstance::State::Acquired);
}

void TestSingleInstance::defaultPlaceIsPrivate()
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    QCOMPARE(SingleInstance::defaultLockFile(),
             std::filesystem::path(dir.path().toStdString()) / "marumi2.lock");
}

void TestSingleInstance::unusableRuntimeFolderFallsBack()
{
    for (const QByteArray &runtime : {QByteArray(), QByteArray("relative/dir"), QByteArray("/nonexistent-dir")}) {
        qputenv("XDG_RUNTIME_DIR", runtime);
        const auto path = SingleInstance::defaultLockFile();
        QVERIFY(!path.empty());
        QVERIFY(path.parent_path().filename().string().starts_with("marumi2-"));
        SingleInstance lock(path);
        QCOMPARE(lock.state(), SingleInstance::State::Acquired);
    }
}

QTEST_APPLESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
