// The main app's side of the record files, for interop tests, fuzz seeds and benchmarks: the
// three record classes serialized with the standard binary serializer. Compiled at test time into
// an assembly named ViewerRecordLib, version 0.0.0.0, as the main app's library is.
//
//   write-info NAME PATH VERSION OUT      NAME or PATH "-" is absent; PATH "=" is NAME's own string
//   write-meeting START OFF END OFF [LON LAT HACC VACC] OUT   ticks are UTC ticks, OFF minutes
//   read FILE                             prints the record as one line (see Describe)
//   seeds DIR                             writes a set of valid record files
//   bench ITERATIONS                      prints nanoseconds per encode and decode of each kind
using System;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Runtime.Serialization.Formatters.Binary;

namespace Orvanto.XR {
    [Serializable]
    public sealed class AssetBundleInfo {
        public string AssetBundleName;
        public string FilePath;
        public int AssetVersion;
        public AssetBundleInfo(string filePath, string name, int version) {
            FilePath = filePath; AssetBundleName = name; AssetVersion = version;
        }
    }

    [Serializable]
    public class LocationInfoHelper {
        public float Longitude;
        public float Latitude;
        public float HorizontalAccuracy;
        public float VerticalAccuracy;
        public LocationInfoHelper(float longitude, float latitude, float h, float v) {
            Longitude = longitude; Latitude = latitude; HorizontalAccuracy = h; VerticalAccuracy = v;
        }
    }

    [Serializable]
    public class MeetingInfo {
        public DateTimeOffset StartTime;
        public DateTimeOffset EndTime;
        public LocationInfoHelper LocationInfo;
        public MeetingInfo(DateTimeOffset start, DateTimeOffset end) { StartTime = start; EndTime = end; }
    }
}

static class Peer {
    static readonly CultureInfo Inv = CultureInfo.InvariantCulture;

    static DateTimeOffset Date(string utcTicks, string offsetMinutes) {
        long ticks = long.Parse(utcTicks, Inv);
        short minutes = short.Parse(offsetMinutes, Inv);
        var local = new DateTime(ticks + minutes * TimeSpan.TicksPerMinute, DateTimeKind.Unspecified);
        return new DateTimeOffset(local, TimeSpan.FromMinutes(minutes));
    }

    static void Save(object record, string path) {
        using (var stream = File.Create(path)) new BinaryFormatter().Serialize(stream, record);
    }

    static string Text(string s) { return s == null ? "null" : "\"" + s + "\""; }
    static string F(float f) { return f.ToString("R", Inv); }
    static string D(DateTimeOffset d) { return d.UtcTicks.ToString(Inv) + "/" + d.Offset.TotalMinutes.ToString(Inv); }

    static string Describe(object o) {
        var info = o as Orvanto.XR.AssetBundleInfo;
        if (info != null)
            return "AssetBundleInfo " + Text(info.AssetBundleName) + " " + Text(info.FilePath) + " " +
                   info.AssetVersion.ToString(Inv) + (info.FilePath != null && ReferenceEquals(info.FilePath, info.AssetBundleName) ? " same" : "");
        var meeting = o as Orvanto.XR.MeetingInfo;
        if (meeting != null) {
            var l = meeting.LocationInfo;
            return "MeetingInfo " + D(meeting.StartTime) + " " + D(meeting.EndTime) + " " +
                   (l == null ? "null" : F(l.Longitude) + "," + F(l.Latitude) + "," + F(l.HorizontalAccuracy) + "," + F(l.VerticalAccuracy));
        }
        return "other " + o.GetType().FullName;
    }

    static Orvanto.XR.MeetingInfo Meeting(string[] a, int from, bool location) {
        var m = new Orvanto.XR.MeetingInfo(Date(a[from], a[from + 1]), Date(a[from + 2], a[from + 3]));
        if (location)
            m.LocationInfo = new Orvanto.XR.LocationInfoHelper(float.Parse(a[from + 4], Inv), float.Parse(a[from + 5], Inv),
                                                               float.Parse(a[from + 6], Inv), float.Parse(a[from + 7], Inv));
        return m;
    }

    static double NsPer(int n, Action step) {
        for (int i = 0; i < n / 10 + 1; ++i) step(); // warm-up, JIT
        var watch = Stopwatch.StartNew();
        for (int i = 0; i < n; ++i) step();
        return watch.Elapsed.TotalMilliseconds * 1e6 / n;
    }

    static int Main(string[] a) {
        try {
            switch (a[0]) {
            case "write-info": {
                // An empty argument becomes String.Empty: mono makes a new object of each, while
                // every empty string of the main app is the one String.Empty.
                string name = a[1] == "-" ? null : a[1].Length == 0 ? string.Empty : a[1];
                string path = a[2] == "-" ? null : a[2] == "=" ? name : a[2].Length == 0 ? string.Empty : a[2];
                Save(new Orvanto.XR.AssetBundleInfo(path, name, int.Parse(a[3], Inv)), a[4]);
                return 0;
            }
            case "write-meeting":
                Save(Meeting(a, 1, a.Length == 10), a[a.Length - 1]);
                return 0;
            case "read":
                using (var stream = File.OpenRead(a[1])) Console.WriteLine(Describe(new BinaryFormatter().Deserialize(stream)));
                return 0;
            case "seeds": {
                var d = a[1];
                Save(new Orvanto.XR.AssetBundleInfo("/d/abc", "abc", 2), Path.Combine(d, "info"));
                Save(new Orvanto.XR.AssetBundleInfo("/d/abc", null, 2), Path.Combine(d, "info-absent-name"));
                var shared = "same";
                Save(new Orvanto.XR.AssetBundleInfo(shared, shared, -7), Path.Combine(d, "info-shared"));
                Save(new Orvanto.XR.AssetBundleInfo(new string('p', 300), "P\u0159edn\u00e1\u0161ka", int.MaxValue), Path.Combine(d, "info-long"));
                var start = new DateTimeOffset(2020, 1, 1, 12, 0, 0, TimeSpan.FromHours(1));
                Save(new Orvanto.XR.MeetingInfo(start, start), Path.Combine(d, "meeting-start"));
                var ended = new Orvanto.XR.MeetingInfo(start, start.AddMinutes(90));
                ended.LocationInfo = new Orvanto.XR.LocationInfoHelper(1, 2, 3, 4);
                Save(ended, Path.Combine(d, "meeting-end"));
                return 0;
            }
            case "bench": {
                int n = int.Parse(a[1], Inv);
                var f = new BinaryFormatter();
                var info = new Orvanto.XR.AssetBundleInfo("/storage/emulated/0/Orvanto/presentation.bundle", "presentation", 12);
                var start = new DateTimeOffset(2024, 6, 3, 10, 0, 0, TimeSpan.FromHours(2));
                var meeting = new Orvanto.XR.MeetingInfo(start, start.AddMinutes(90));
                meeting.LocationInfo = new Orvanto.XR.LocationInfoHelper(14.42f, 50.08f, 5, 7);
                foreach (var pair in new[] { Tuple.Create("info", (object)info), Tuple.Create("meeting", (object)meeting) }) {
                    var bytes = new MemoryStream();
                    f.Serialize(bytes, pair.Item2);
                    var data = bytes.ToArray();
                    double encode = NsPer(n, () => { var s = new MemoryStream(); f.Serialize(s, pair.Item2); });
                    double decode = NsPer(n, () => f.Deserialize(new MemoryStream(data)));
                    Console.WriteLine(pair.Item1 + " encode " + encode.ToString("F0", Inv) + " decode " + decode.ToString("F0", Inv));
                }
                return 0;
            }
            }
            Console.Error.WriteLine("unknown command " + a[0]);
            return 2;
        } catch (Exception e) {
            Console.Error.WriteLine(e.GetType().FullName + ": " + e.Message);
            return 1;
        }
    }
}
