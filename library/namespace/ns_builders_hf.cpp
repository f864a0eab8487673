// Reader type code -> parameter-namespace builder, for the types declared in builders_hf.h.
#include "library/namespace/builders_hf.h"

// Only selects a builder; the map changes when the caller invokes the returned pointer. Part
// functions such as ZvdmBuildParameterNamespace_44_Part1 are not returned, because they neither
// empty the map nor insert the whole table.
ZvdmNamespaceBuilder ZvdmHfNamespaceBuilderFor(unsigned readerType) {
    switch (readerType) {
        case 31:
        case 33:
            return &ZvdmBuildParameterNamespace_31;
        case 43:
            return &ZvdmBuildParameterNamespace_43;
        case 44:
            return &ZvdmBuildParameterNamespace_44;
        case 45:
            return &ZvdmBuildParameterNamespace_45;
        case 80:
        // Types that share a table fall through to one builder, named after the lowest code: 120
        // yields the same pointer as 80.
        case 81:
        case 120:
            return &ZvdmBuildParameterNamespace_80;
        case 82:
        case 83:
            return &ZvdmBuildParameterNamespace_82;
        case 84:
            return &ZvdmBuildParameterNamespace_84;
        case 85:
            return &ZvdmBuildParameterNamespace_85;
        case 86:
            return &ZvdmBuildParameterNamespace_86;
        case 89:
            return &ZvdmBuildParameterNamespace_89;
        case 100:
            return &ZvdmBuildParameterNamespace_100;
        case 111:
            return &ZvdmBuildParameterNamespace_111;
        case 113:
            return &ZvdmBuildParameterNamespace_113;
        case 114:
            return &ZvdmBuildParameterNamespace_114;
        case 115:
            return &ZvdmBuildParameterNamespace_115;
        case 116:
            return &ZvdmBuildParameterNamespace_116;
        case 140:
        case 652:
            return &ZvdmBuildParameterNamespace_140;
        case 303:
            return &ZvdmBuildParameterNamespace_303;
        case 396:
            return &ZvdmBuildParameterNamespace_396;
        case 398:
            return &ZvdmBuildParameterNamespace_398;
        case 654:
            return &ZvdmBuildParameterNamespace_654;
        // Codes outside these families, for example 46 or 121, end here, so the result must be
        // checked for null before it is called.
        default:
            return nullptr;
    }
}
