#include "platform/DeviceAccess.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace zt {
namespace {

#if defined(__linux__)

// ---- HID devices on Linux ----------------------------------------------------------

TEST(HidrawInstanceId, FollowsTheNodeNumberPlusOne)
{
    const struct {
        const char* path;
        std::uint32_t id;
    } cases[] = {
        {"/dev/hidraw0", 1},
        {"/dev/hidraw3", 4},
        {"/dev/hidraw12", 13},
        {"/dev/hidraw4294967294", 4294967295u},
        {"/dev/hidraw4294967295", 0}, // would wrap to 0
        {"/dev/hidraw99999999999", 0},
        {"/dev/hidraw", 0},
        {"/dev/hidraw1a", 0},
        {"/dev/hidraw-1", 0},
        {"/dev/hidraw+1", 0},
        {"/dev/hidraw 1", 0},
        {"/dev/hidraw007", 0},
        {"/dev/usb/hiddev0", 0},
        {"1-2:1.0", 0}, // a libusb-style path
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::deviceInstanceId(QByteArray(c.path)), c.id);
        // Every identifier a node gives names that node again (messages quote it).
        if (c.id != 0) {
            EXPECT_EQ(platform::deviceNodeName(c.id), QString::fromLatin1(c.path));
        }
    }
    EXPECT_TRUE(platform::deviceNodeName(0).isEmpty()) << "0 is no device";
}


TEST(HidrawReports, DescriptorIsReadFromSysfs)
{
    EXPECT_EQ(platform::reportDescriptorPath("/dev/hidraw3"), QByteArray("/sys/class/hidraw/hidraw3/device/report_descriptor"));
}

TEST(DeviceOpenProbe, ErrnoTellsWhatTheUserCanDo)
{
    const struct {
        int systemError;
        DeviceOpenError error;
    } cases[] = {
        {EACCES, DeviceOpenError::PermissionDenied}, {EPERM, DeviceOpenError::PermissionDenied},
        {EBUSY, DeviceOpenError::Busy},              {ENOENT, DeviceOpenError::Gone},
        {ENODEV, DeviceOpenError::Gone},             {ENXIO, DeviceOpenError::Gone},
        {EIO, DeviceOpenError::Other},               {0, DeviceOpenError::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::classifyOpenError(c.systemError), c.error) << c.systemError;
    EXPECT_EQ(platform::systemErrorText(ENOENT), QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST(DeviceOpenProbe, OpensAndClosesOrSaysWhy)
{
    QTemporaryDir dir;
    QFile node(dir.filePath(QStringLiteral("hidraw0")));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    EXPECT_EQ(platform::probeDeviceOpen(QFile::encodeName(node.fileName())), 0);
    EXPECT_EQ(platform::probeDeviceOpen(QFile::encodeName(dir.filePath(QStringLiteral("hidraw9")))), ENOENT);
    EXPECT_EQ(platform::probeDeviceOpen(QFile::encodeName(dir.path())), EISDIR);
    // A node that is not there has no descriptor; the caller falls back.
    EXPECT_TRUE(platform::readReportDescriptor("/dev/hidraw-none").isEmpty());
}

// ---- user folders --------------------------------------------------------------------

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
public:
    void set(const char* name, const QString& value)
    {
        remember(name);
        qputenv(name, value.toLocal8Bit());
    }
    void unset(const char* name)
    {
        remember(name);
        qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    void remember(const char* name)
    {
        for (const auto& saved : m_saved)
            if (std::strcmp(saved.first, name) == 0)
                return;
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

TEST(UserFolders, ConfigurationAndFilesGoUnderTheUsersHome)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    ScopedEnvironment env;
    env.set("HOME", home);
    env.unset("XDG_CONFIG_HOME");
    env.unset("XDG_DATA_HOME");
    env.unset("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(userConfigDir(), home + QStringLiteral("/.config/Zandrel"));
    EXPECT_EQ(userFilesDir(), home + QStringLiteral("/Documents/Zandrel"));
    EXPECT_FALSE(QFileInfo::exists(userFilesDir())) << "made only when a file is saved";

    // The folders the user chose for the desktop count.
    const QString config = dir.filePath(QStringLiteral("cfg"));
    env.set("XDG_CONFIG_HOME", config);
    ASSERT_TRUE(QDir().mkpath(config));
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    dirs.close();
    EXPECT_EQ(userConfigDir(), config + QStringLiteral("/Zandrel"));
    EXPECT_EQ(userFilesDir(), home + QStringLiteral("/Dokumente/Zandrel"));
}

#endif

} // namespace
} // namespace zt
