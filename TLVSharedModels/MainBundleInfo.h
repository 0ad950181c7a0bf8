// The information entries of the program's own bundle, as the build wrote them (MainBundleInfo.cpp.in).
#pragma once

#include <QVariantMap>

namespace TLVSharedModels {

QVariantMap mainBundleInfoDictionary();

}  // namespace TLVSharedModels
