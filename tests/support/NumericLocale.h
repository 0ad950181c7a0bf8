// Switches LC_NUMERIC to a locale whose decimal separator is a comma for the lifetime of the object, so
// tests can show that number reading does not follow the process locale. When no such locale is
// installed it compiles de_DE.UTF-8 with localedef, once per test run into the shared test media, and points
// LOCPATH at it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"

namespace TestSupport {

class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = current ? current : "C";
        previousLocPath_ = qgetenv("LOCPATH");
        hadLocPath_ = qEnvironmentVariableIsSet("LOCPATH");

        if (trySystemLocales()) return;
        // Through posix_spawn, as every child of the tests: Qt's process launcher makes the thread sanitizer
        // lose track of the parent's locks.
        const QString folder = makeShared(QStringLiteral("comma-decimal-locale"), [](const QString& partial) {
            const QString target = partial + QStringLiteral("/de_DE.UTF-8");
            QDir().mkpath(partial);
            runProcess(QStringLiteral("localedef"), QStringList{"-i", "de_DE", "-f", "UTF-8", target}, 30000);
            return QFile::exists(target + QStringLiteral("/LC_NUMERIC"));
        });
        if (folder.isEmpty()) return;
        qputenv("LOCPATH", folder.toLocal8Bit());
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && hasCommaDecimal()) {
            name_ = "de_DE.UTF-8 (generated with localedef)";
        }
    }

    ~CommaDecimalLocale() {
        std::setlocale(LC_NUMERIC, previous_.c_str());
        if (hadLocPath_) {
            qputenv("LOCPATH", previousLocPath_);
        } else {
            qunsetenv("LOCPATH");
        }
    }

    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // Empty when no comma-decimal locale could be set.
    const std::string& name() const { return name_; }
    bool active() const { return !name_.empty(); }

private:
    static bool hasCommaDecimal() {
        const std::lconv* conventions = std::localeconv();
        return conventions && conventions->decimal_point && std::string(conventions->decimal_point) == ",";
    }

    bool trySystemLocales() {
        for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                      "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, candidate) && hasCommaDecimal()) {
                name_ = candidate;
                return true;
            }
        }
        std::setlocale(LC_NUMERIC, previous_.c_str());
        return false;
    }

    std::string previous_;
    QByteArray previousLocPath_;
    bool hadLocPath_ = false;
    std::string name_;
};

}  // namespace TestSupport
