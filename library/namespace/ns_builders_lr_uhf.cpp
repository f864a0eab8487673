// Which builder serves which reader type code, for the HF mid/long-range and UHF tables.
#include "library/namespace/builders_lr_uhf.h"

// Turns a numeric reader type into the function that fills its parameter namespace and returns
// that function without calling it, so supplying the map stays with the caller. Types may share a
// builder: 50, 51 and 52 all yield the one named for 50.
ZvdmNamespaceBuilder ZvdmNamespaceBuilderForLrUhf(int readerType) {
    switch (readerType) {
        case 46:
            return ZvdmBuildParameterNamespace_46;
        case 50:
        case 51:
        case 52:
            return ZvdmBuildParameterNamespace_50;
        case 54:
            return ZvdmBuildParameterNamespace_54;
        case 60:
        case 61:
        case 76:
        case 78:
            // Types 61, 76 and 78 fall through to this return, so 76 gets the builder named for
            // 60.
            return ZvdmBuildParameterNamespace_60;
        case 62:
            return ZvdmBuildParameterNamespace_62;
        case 63:
            return ZvdmBuildParameterNamespace_63;
        case 64:
            return ZvdmBuildParameterNamespace_64;
        case 77:
            return ZvdmBuildParameterNamespace_77;
        case 91:
            return ZvdmBuildParameterNamespace_91;
        case 94:
            return ZvdmBuildParameterNamespace_94;
        case 101:
            return ZvdmBuildParameterNamespace_101;
        case 130:
            return ZvdmBuildParameterNamespace_130;
        case 131:
            return ZvdmBuildParameterNamespace_131;
        case 351:
            return ZvdmBuildParameterNamespace_351;
        case 607:
            return ZvdmBuildParameterNamespace_607;
        case 863:
            return ZvdmBuildParameterNamespace_863;
        default:
            // A type without a case label, for example 53, yields null, so test the result before
            // calling through it.
            return nullptr;
    }
}
