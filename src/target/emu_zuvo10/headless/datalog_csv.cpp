/*
 * Turns a binary data log into CSV tables on standard output. The file is loaded whole, then
 * walked record by record: a header record sets the columns, the data record length and the sample
 * period, and the data records after it are decoded with these until the next header. The current
 * selection is a pointer into the loaded bytes, so the buffer must stay unchanged during the walk.
 */
#include "target/emu_zuvo10/headless/datalog_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/model_record.h"
#include "datalog.h"

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted.
std::string csv_field(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string header_line(const u8 *selection)
{
    std::string line = "time_s";
    for (int i = 0; i < DLOG_LAST; i++) {
        if (!DATALOG_BIT(selection, static_cast<unsigned>(i)))
            continue;
        char name[DATALOG_SOURCE_SIZE];
        std::string text = DATALOG_Source(name, i);
        if (text.empty())
            text = "Item" + std::to_string(i);
        line += "," + csv_field(text);
    }
    return line + "\n";
}

// Visits the items in the same order as header_line, so each value lands under its name. The value
// pointer moves on for selected items only, since the others take no room in the record.
std::string data_line(const u8 *selection, const u8 *values, u64 time_ms)
{
    std::string line = std::to_string(time_ms / 1000);
    for (int i = 0; i < DLOG_LAST; i++) {
        if (!DATALOG_BIT(selection, static_cast<unsigned>(i)))
            continue;
        s64 v[2];
        const int n = DATALOG_DecodeItem(i, values, v);
        line += "," + std::to_string(v[0]);
        // The second value joins the first without a comma, which keeps one column per item.
        if (n == 2)
            line += " " + std::to_string(v[1]);
        values += DATALOG_ItemSize(i);
    }
    return line + "\n";
}

}  // namespace

int DLOGCSV_Print(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zuvo10: cannot read data log '%s': %s\n", path, std::strerror(errno));
        return 2;
    }
    const std::vector<u8> log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long size = static_cast<long>(log.size());
    const u8 *selection = nullptr;
    int data_length = 0;
    u32 period = 0;
    u64 rows = 0;
    for (long pos = 0;;) {
        const u8 *rec = log.data() + pos;
        const DlogRecord r = DATALOG_ReadRecord(rec, size - pos, data_length);
        if (r.kind == DLOG_REC_END)
            return 0;
        if (r.kind == DLOG_REC_DAMAGED) {
            std::fflush(stdout);
            std::fprintf(stderr, "zuvo10: %s: byte %ld: %s\n", path, pos, r.problem);
            return 1;
        }
        if (r.kind == DLOG_REC_HEADER) {
            if (selection)
                std::fputs("\n", stdout);
            selection = rec + DLOG_HEADER_SOURCE;
            // The extra byte is the one before the values, skipped below by rec + 1.
            data_length = 1 + DATALOG_GetSize(selection);
            period = DATALOG_SamplePeriod(rec[DLOG_HEADER_RATE]);
            rows = 0;
            std::fputs(header_line(selection).c_str(), stdout);
        } else {
            // Time is the row count times the period: at 500 ms the fourth row is at 3 * 500 =
            // 1500 ms, printed as 1 because whole seconds are kept.
            std::fputs(data_line(selection, rec + 1, rows++ * period).c_str(), stdout);
        }
        pos += r.length;
    }
}
