#pragma once
#include <string>

namespace rh {

// Why an advert request failed. One list serves initialisation, loading and showing.
enum class AdvertError {
    Unknown,
    NotSupported,
    NotInitialised,
    InvalidArgument,
    InternalError,
    NoFill,
    NotReady,
    AlreadyShowing,
};

// How a shown advert ended.
enum class AdvertCompletion {
    Skipped,
    Completed,
    Unknown,
};

std::string ToString(AdvertError error);
std::string ToString(AdvertCompletion completion);

}  // namespace rh
