/*
 * Turns advert errors and completions into their enumerator names as text.
 */
#include "platform/ads/AdvertTypes.h"

namespace rh {

// There is no default label, so a compiler that checks enum switches can point out an enumerator
// added without a name here.
std::string ToString(AdvertError error) {
    switch (error) {
        case AdvertError::Unknown:
            return "Unknown";
        case AdvertError::NotSupported:
            return "NotSupported";
        case AdvertError::NotInitialised:
            return "NotInitialised";
        case AdvertError::InvalidArgument:
            return "InvalidArgument";
        case AdvertError::InternalError:
            return "InternalError";
        case AdvertError::NoFill:
            return "NoFill";
        case AdvertError::NotReady:
            return "NotReady";
        case AdvertError::AlreadyShowing:
            return "AlreadyShowing";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it reads
    // the same as Unknown.
    return "Unknown";
}

std::string ToString(AdvertCompletion completion) {
    switch (completion) {
        case AdvertCompletion::Skipped:
            return "Skipped";
        case AdvertCompletion::Completed:
            return "Completed";
        case AdvertCompletion::Unknown:
            return "Unknown";
    }
    return "Unknown";
}

}  // namespace rh
