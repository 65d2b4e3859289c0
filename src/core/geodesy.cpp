/*
 * Spherical geometry on latitude and longitude pairs in degrees. It gives the great-circle
 * distance in nautical miles, the initial bearing, the point reached from a start along a bearing,
 * and the signed difference of two angles. It also gives the position and heading along a timed
 * quadratic curve given in metre offsets. Bearings and headings are radians clockwise from north,
 * brought into [0, 2π).
 */
#include "core/geodesy.h"

#include <algorithm>
#include <cmath>

using namespace geo;

// Haversine formula: h is the squared half-chord, and the central angle 2·asin(√h) is turned into
// nautical miles by kTwoEarthRadiusNm.
double gf_distanceNm(LatLon a, LatLon b)
{
    const double latA = a.latitude * kDegToRad;
    const double latB = b.latitude * kDegToRad;
    const double sinHalfLat = std::sin((latA - latB) / 2);
    const double sinHalfLon = std::sin((a.longitude - b.longitude) * kDegToRad / 2);
    const double h = sinHalfLat * sinHalfLat + std::cos(latB) * std::cos(latA) * sinHalfLon * sinHalfLon;
    // Rounding can push h a hair past 1 for antipodal points, where asin(sqrt(h)) would be NaN.
    return std::asin(std::sqrt(std::clamp(h, 0.0, 1.0))) * kTwoEarthRadiusNm;
}

double gf_initialBearing(LatLon from, LatLon to)
{
    const double lat1 = from.latitude * kDegToRad;
    const double lat2 = to.latitude * kDegToRad;
    const double dlon = (to.longitude - from.longitude) * kDegToRad;
    double bearing = std::atan2(std::sin(dlon) * std::cos(lat2),
                                std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dlon));
    // atan2 gives (-π, π], so negatives are shifted by 2π: due west comes out as 3π/2 rather than
    // -π/2.
    if (bearing < 0)
        bearing += kTwoPi;
    return bearing;
}

LatLon gf_destinationPoint(LatLon from, double bearing, double distanceFeet)
{
    // kFootOfArc scales the distance in feet to a central angle in radians; the latitude and
    // longitude change then follow the spherical destination formulas.
    const double d = distanceFeet * kFootOfArc;
    const double lat1 = from.latitude * kDegToRad;
    const double lon1 = from.longitude * kDegToRad;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(bearing));
    const double dlon = std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat1),
                                   std::cos(d) - std::sin(lat1) * std::sin(lat2));
    // The longitude is negated, moved by dlon, wrapped with fmod and turned back by subtracting
    // from kPi. fmod keeps the sign of a negative argument, so the two checks bring any value left
    // outside [-π, π] back into range.
    const double westLon = -lon1;
    double lon2 = kPi - std::fmod(westLon - dlon + kPi, kTwoPi);
    if (lon2 < -kPi)
        lon2 += kTwoPi;
    else if (lon2 > kPi)
        lon2 -= kTwoPi;
    return {lat2 * kRadToDeg, lon2 * kRadToDeg};
}

// Signed shortest turn from a to b in radians: a=0.1 and b=6.2 give d=6.1, which is more than π,
// so the result is -0.183. The a>b case reuses the b>a branch and negates it.
double gf_angleDifference(double a, double b)
{
    if (b > a) {
        const double d = b - a;
        return d > kPi ? d - kTwoPi : d;
    }
    if (a > b)
        return -gf_angleDifference(b, a);
    return 0.0;
}

bool gf_positionOnCurve(const CurveSegment& s, LatLon& position, double& heading, double t)
{
    if (std::isnan(s.controlEast) || std::isnan(s.controlNorth) || t < s.t0 || t > s.t1)
        return false;
    // A segment of no duration has no point in time on it.
    if (s.t1 == s.t0)
        return false;
    // Offsets are relative to (lat0, lon0): the curve starts at zero offset at t0, bends towards
    // the control offset and ends at the end offset at t1. u is the fraction of the segment's time
    // that has passed.
    const double u = (t - s.t0) / (s.t1 - s.t0);
    // This also catches a NaN t, which passes the range test above because every comparison with
    // NaN is false.
    if (!(u >= 0.0 && u <= 1.0))
        return false;
    const double w = 1.0 - u;
    const double east = 2 * w * u * s.controlEast + u * u * s.endEast;
    const double north = 2 * w * u * s.controlNorth + u * u * s.endNorth;
    // Derivative of the quadratic Bézier; atan2(east, north) turns it into a heading clockwise
    // from north.
    const double dEast = 2 * w * s.controlEast + 2 * u * (s.endEast - s.controlEast);
    const double dNorth = 2 * w * s.controlNorth + 2 * u * (s.endNorth - s.controlNorth);
    double h = std::atan2(dEast, dNorth);
    if (h < 0)
        h += kTwoPi;
    else if (h > kTwoPi)
        h -= kTwoPi;
    // Offsets that are no numbers fail: a success would hand the caller a position of NaN.
    if (std::isnan(east) || std::isnan(north))
        return false;
    // Metres become degrees, and a degree of longitude shrinks with cos(lat0): at 60° the same
    // east offset moves twice as many degrees as at the equator.
    position.latitude = s.lat0 + north / kMetresPerDegreeLat;
    position.longitude = s.lon0 + east / (kMetresPerDegreeLat * std::cos(s.lat0 * kDegToRad));
    heading = h;
    return true;
}

bool gf_inNotYetKnownBox(double latitude, double longitude)
{
    return latitude >= 0.0 && latitude <= 0.0009 && longitude >= 0.0 && longitude <= 0.05;
}
