#pragma once

#include "platform/device/location_service.h"
#include "storage/record.h"

namespace Orvanto::XR {

// Where the device was when a meeting ended.
class LocationInfoHelper : public Record {
public:
    LocationInfoHelper() = default;
    LocationInfoHelper(float longitude, float latitude, float horizontalAccuracy, float verticalAccuracy)
        : Longitude(longitude), Latitude(latitude), HorizontalAccuracy(horizontalAccuracy), VerticalAccuracy(verticalAccuracy) {}
    // Keeps longitude, latitude and both accuracies; altitude and timestamp are dropped.
    static LocationInfoHelper FromReading(const Platform::LocationInfo& reading) {
        return {reading.Longitude, reading.Latitude, reading.HorizontalAccuracy, reading.VerticalAccuracy};
    }

    float Longitude = 0;
    float Latitude = 0;
    float HorizontalAccuracy = 0;
    float VerticalAccuracy = 0;

    Nrbf::Object ToNrbf() const override;
    // Throws RecordError when `object` is not a LocationInfoHelper.
    static LocationInfoHelper FromNrbf(const Nrbf::Object& object);

    bool operator==(const LocationInfoHelper& o) const {
        return Longitude == o.Longitude && Latitude == o.Latitude && HorizontalAccuracy == o.HorizontalAccuracy &&
               VerticalAccuracy == o.VerticalAccuracy;
    }
};

} // namespace Orvanto::XR
