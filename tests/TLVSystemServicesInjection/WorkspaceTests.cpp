#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"

using namespace TLVSystemServicesInjection;

namespace {

// Points the desktop's data and config folders at a temporary tree for one test.
class DesktopTree : public ::testing::Test {
protected:
    void SetUp() override {
        savedData_ = qgetenv("XDG_DATA_HOME");
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        QDir().mkpath(root.filePath("data/applications"));
        QDir().mkpath(root.filePath("config"));
        write("data/applications/org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\n");
        write("config/mimeapps.list",
              "[Added Associations]\ntext/plain=other.desktop;\n"
              "[Default Applications]\ntext/plain=missing.desktop;org.example.Viewer.desktop;\n");
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", savedData_);
        qputenv("XDG_CONFIG_HOME", savedConfig_);
    }
    void write(const QString& relative, const QByteArray& text) {
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir root;
    Workspace& workspace = Workspace::shared();

private:
    QByteArray savedData_;
    QByteArray savedConfig_;
};

}  // namespace

TEST_F(DesktopTree, ApplicationsAreFoundByIdentifierAndByDefaultForAType) {
    const QUrl viewer = QUrl::fromLocalFile(root.filePath("data/applications/org.example.Viewer.desktop"));
    EXPECT_EQ(workspace.urlForApplicationWithBundleIdentifier(QStringLiteral("org.example.Viewer")), viewer);
    EXPECT_EQ(workspace.urlForApplicationWithBundleIdentifier(QStringLiteral("org.example.None")), std::nullopt);
    EXPECT_EQ(workspace.urlForApplicationWithBundleIdentifier(QStringLiteral("../applications/org.example.Viewer")),
              std::nullopt);

    const QMimeDatabase types;
    EXPECT_EQ(workspace.urlForApplication(types.mimeTypeForName(QStringLiteral("text/plain"))), viewer);
    EXPECT_EQ(workspace.urlForApplication(types.mimeTypeForName(QStringLiteral("image/png"))), std::nullopt);
    write("notes.txt", "x");
    EXPECT_EQ(workspace.urlForApplication(QUrl::fromLocalFile(root.filePath("notes.txt"))), viewer);
}

TEST_F(DesktopTree, WhatLinuxHasNoEquivalentForFailsPlainly) {
    EXPECT_FALSE(
        workspace.setIcon(QImage(8, 8, QImage::Format_ARGB32), root.filePath("notes.txt"), IconCreationOptions::none));
    EXPECT_THROW(workspace.open({QUrl::fromLocalFile(root.path())},
                                QUrl::fromLocalFile("/usr/share/applications/x.desktop"), OpenConfiguration{}),
                 WorkspaceError);
    // Without a graphical application nothing can be opened.
    EXPECT_FALSE(workspace.open(QUrl::fromLocalFile(root.path())));
}
