// Feeds arbitrary bytes (valid UTF-8 or not) to the Cube LUT parser. A finding is a crash, a sanitizer
// report, a hang, an exception other than LUTParsingErrors escaping the parser, or validate() failing
// with anything but badSize.
#include <QByteArrayView>
#include <cstdint>
#include <cstdlib>

#include "PellixKit/Metadata/LUTParserCube3D.h"

using namespace PellixKit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const LUT lut = LUTParserCube3D::parseUTF8(QByteArrayView(data, static_cast<qsizetype>(size)));
        try {
            lut.validate();
        } catch (const LUTParsingErrors& error) {
            if (error.errorCase() != LUTParsingErrors::badSize) std::abort();
        }
    } catch (const LUTParsingErrors& error) {
        if (error.errorCase() == LUTParsingErrors::unsupportedType) std::abort();  // only files can be refused so
    }
    return 0;
}
