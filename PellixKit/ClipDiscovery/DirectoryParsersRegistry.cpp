#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

namespace PellixKit {

bool isNumerical(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!QChar::isDigit(codePoint)) return false;
    }
    return true;
}

// The order decides which parser reports first and which claims are asked first.
DirectoryParserList makeDirectoryParserRegistry() {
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
