#pragma once

namespace Orvanto::XR {

// One reading of the device's location service, as the meeting record takes it.
struct LocationReading {
    float latitude = 0;
    float longitude = 0;
    float altitude = 0;
    float horizontalAccuracy = 0;
    float verticalAccuracy = 0;
    double timestamp = 0; // seconds since 1970-01-01
};

} // namespace Orvanto::XR
