/*
 * Tests text for decimal digits, reads a fixed number of bytes from the start of a file, and
 * builds the ordered list of directory parsers. The three functions keep no state between calls
 * and none calls another.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"
#include "Platform/FileOutput.h"

namespace PellixKit {

// Digits of any script count, and empty text gives true.
bool isNumerical(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        // Digits above U+FFFF take two UTF-16 units, so U+1D7CE arrives as D835 DFCE and is joined
        // before the test.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!QChar::isDigit(codePoint)) return false;
    }
    return true;
}

QByteArray leadingBytes(const FileRepresentation& rep, qsizetype count) {
    if (rep.isDirectory() || !rep.fileURL().isLocalFile()) return {};
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const int descriptor =
        ::open(QFile::encodeName(rep.fileURL().toLocalFile()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return {};
    const auto closeFile = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat status {};
    // Asked of the descriptor, not the path, so the answer concerns the very file that is read.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return {};
    QByteArray bytes;
    // All or nothing: asking for 4 bytes of a 3-byte file gives an empty array.
    if (!Platform::readFileAt(descriptor, 0, count, &bytes) || bytes.size() != count) return {};
    return bytes;
}

// The order decides which parser reports first and which claims are asked first.
DirectoryParserList makeDirectoryParserRegistry() {
    // Each call makes new parser objects.
    return {
        std::make_shared<MOVDirectoryParser>(),
        std::make_shared<R3DDirectoryParser>(),
        std::make_shared<CRMDirectoryParser>(),
        std::make_shared<BRAWDirectoryParser>(),
        std::make_shared<PhantomCineDirectoryParser>(),
        std::make_shared<ArriARXSequenceDirectoryParser>(),
        std::make_shared<ArriARISequenceDirectoryParser>(),
        std::make_shared<MXFDirectoryParser>(),
        std::make_shared<AVCHDDirectoryParser>(),
        std::make_shared<HDVDirectoryParser>(),
        std::make_shared<DVDirectoryParser>(),
        std::make_shared<MiscAudioDirectoryParser>(),
        std::make_shared<NEVDirectoryParser>(),
    };
}

}  // namespace PellixKit
