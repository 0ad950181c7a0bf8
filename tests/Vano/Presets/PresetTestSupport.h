// Shared set-up of the preset tests: a fresh Application Support folder per test, and preset files written from
// JSON text.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "Vano/Presets/XQVanoBatchPreset.h"
#include "tests/support/QtPrinters.h"

namespace PresetTests {

// A valid Cube LUT of the smallest size.
inline const QByteArray kSmallestCube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// Points VELLORIN_DATA_DIR at an empty folder for the test and back afterwards, so user presets never leak from
// one test into the next.
class UserFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        saved_ = qgetenv("VELLORIN_DATA_DIR");
        qputenv("VELLORIN_DATA_DIR", dataDir().toUtf8());
        ASSERT_TRUE(QDir().mkpath(XQVanoBatchPreset::userPresetFolder()));
    }
    void TearDown() override { qputenv("VELLORIN_DATA_DIR", saved_); }

    QString dataDir() const { return temp_.filePath(QStringLiteral("data")); }
    QString tempPath(const QString& name) const { return temp_.filePath(name); }
    QString userPath(const QString& fileName) const {
        return QDir(XQVanoBatchPreset::userPresetFolder()).filePath(fileName);
    }

private:
    QTemporaryDir temp_;
    QByteArray saved_;
};

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline XQVanoBatchPresetPtr loadText(const QString& path, const QByteArray& json) {
    if (!writeFile(path, json)) return nullptr;
    return XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(path));
}

}  // namespace PresetTests
