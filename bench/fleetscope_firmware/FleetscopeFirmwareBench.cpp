// A 130,816-byte ODE firmware update (511 blocks) to a scripted node, from the upload dialog's
// opening to the restart dialog's end, beside a plain loop of as many 1 ms steps (a step per block
// and the 2,000 restart steps). The program runs in the node test network's manager namespace on
// the bench's display; the image is typed into its file chooser.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/common/Figures.h"
#include "fleetscope/testsupport/ProgramTestKit.h"
#include "nodemanager/testkit/NodeTestNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
using fleetscope::testing::LogLines;
using fleetscope::testing::ParseRect;
using fleetscope::testing::Rect;
using nodemanager::testing::NodeTestNetwork;
using nodemanager::testing::ScriptedNode;
constexpr std::size_t IMAGE_BYTES = 130816;
// The division leaves no remainder, 511 x 256 = 130816, so no part block is lost from the count.
constexpr int BLOCKS = IMAGE_BYTES / 256;
constexpr int RESTART_STEPS = 2000;

// Waits (polling the log every millisecond) until count lines begin with prefix; the moment seen.
bool WaitFor(const netsvc::testing::BackgroundProgram& program, const std::string& prefix, std::size_t count,
             Clock::time_point& seen, int seconds = 60)
{
    // The deadline covers the whole wait, not the time since the last new line. It is looked at
    // only after a count that fell short, so lines already in the log succeed at once.
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (LogLines(program.Log(), prefix).size() < count) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // This is the moment the poll noticed the lines, later than their writing by up to one sleep
    // and one reading of the log. On a timeout seen keeps its former value.
    seen = Clock::now();
    return true;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The image: a pattern ending with the CRC-16/XMODEM of the bytes before it.
std::string WriteImage(const std::string& folder)
{
    std::string image(IMAGE_BYTES, '\0');
    uint16_t crc = 0;
    // The loop stops two bytes short of the end, which leaves room for the checksum.
    for (std::size_t i = 0; i + 2 < IMAGE_BYTES; ++i) {
        // Only the low byte is kept: i = 0 gives 7, i = 1 gives 38, and i = 9 gives 286, stored as
        // 30. The pattern repeats every 256 bytes.
        image[i] = static_cast<char>(i * 31 + 7);
        // The cast to uint8_t comes first because a char may be signed, and a byte from 0x80 up
        // would otherwise be widened as a negative number. The byte goes into the high half since
        // this CRC takes the top bit first.
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(image[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    // The high byte is stored first. With a start value of 0 and no final inversion, the same CRC
    // run over the whole image then comes to 0.
    image[IMAGE_BYTES - 2] = static_cast<char>(crc >> 8);
    image[IMAGE_BYTES - 1] = static_cast<char>(crc & 0xFF);
    const std::string path = folder + "/ode.bin";
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before its path is handed out.
    std::ofstream(path, std::ios::binary) << image;
    return path;
}

void Click(const Rect& r)
{
    fleetscope::testing::Shell("xdotool mousemove " + std::to_string(r.CentreX()) + " " + std::to_string(r.CentreY()) +
                               " click 1");
}

Rect Place(const netsvc::testing::BackgroundProgram& program, const std::string& name)
{
    return fleetscope::testing::PlaceOf(LogLines(program.Log(), "place:"), name);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        std::printf("# bench_fleetscope_firmware: no display or no xdotool (run under Xvfb)\n");
        return 0;
    }
    const int runs = bench::IntOption(argc, argv, "--runs", 1, 1);
    char folder[] = "/tmp/bv-fleetscope-firmware-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string scratch = folder;
    std::filesystem::create_directory(scratch + "/run");
    ::setenv("BREVANTOR_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
    ::setenv("BREVANTOR_TEST_MODE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    int status = 0;
    {
        // The network lives in an inner block so that it is taken down before the scratch folder
        // is removed at the end. Failures inside the loop therefore set status and break instead
        // of returning, and still reach that removal.
        NodeTestNetwork network;
        std::string error;
        if (!network.Create("fwb", 1, &error)) {
            std::printf("# bench_fleetscope_firmware: no private network here: %s\n", error.c_str());
            std::filesystem::remove_all(scratch);
            return 0;
        }
        const std::string image = WriteImage(scratch);
        std::vector<double> update, baseline;
        for (int run = 0; run < runs && status == 0; ++run) {
            // A fresh node needing its firmware for each run: one updated whole needs none after.
            ScriptedNode node;
            netsvc::testing::BackgroundProgram program;
            std::vector<std::string> args = network.Manager().ExecPrefix();
            args.push_back(FLEETSCOPE_PROGRAM);
            const std::string script = "{\"nodes\": [{\"mac\": \"00:50:C2:00:02:01\", \"type\": 4, \"firmware\": 43, "
                                       "\"protocol\": 4, \"recovery_state\": 2}]}";
            Clock::time_point seen, start, end;
            // The node's folder and the program's log carry the run's number. Each run thus starts
            // with a log of its own, and the waits below can count lines from 1 again.
            const std::string nodeFolder = scratch + "/node" + std::to_string(run);
            std::filesystem::create_directory(nodeFolder);
            if (!node.Start(network, nodeFolder, script, &error) ||
                !program.Start(args, scratch + "/fleetscope-" + std::to_string(run) + ".log") ||
                !WaitFor(program, "place:clear:", 1, seen)) {
                std::printf("# bench_fleetscope_firmware: could not start: %s\n", error.c_str());
                status = 1;
                break;
            }
            Click(Place(program, "discovery"));
            if (!WaitFor(program, "discovered:", 1, seen) || !WaitFor(program, "row:0:", 1, seen)) {
                std::printf("# bench_fleetscope_firmware: the node was not listed\n");
                status = 1;
                break;
            }
            // The newest line for row 0 is used, and its rectangle is the field after the last
            // colon, which is why the search runs from the right.
            const std::string row = LogLines(program.Log(), "row:0:").back();
            Click(ParseRect(row.substr(row.rfind(':') + 1)));
            if (!WaitFor(program, "selected:", 1, seen)) {
                status = 1;
                break;
            }
            bool chosen = false;
            // The click is repeated until the chooser is logged, four times at most with 4 s of
            // waiting each, so a lost click costs about 16 s at worst before the run is given up.
            for (int attempt = 0; attempt < 4 && !chosen; ++attempt) {
                Click(Place(program, "configure"));
                chosen = WaitFor(program, "chooser:", 1, seen, 4);
            }
            // The order of these conditions sets what is timed: start is taken at the first
            // progress line, after the file has been chosen, so finding and typing the path stay
            // out of the figure. The end is the second finalizing line, for which up to 120 s are
            // allowed.
            if (!chosen || !fleetscope::testing::ChooseFile("Load Firmware File ..", image, false, 20000) ||
                !WaitFor(program, "progress:Firmware Update In Progress.. :", 1, start) ||
                !WaitFor(program, "progress:Finalizing Firmware Update:", 2, end, 120)) {
                std::printf("# bench_fleetscope_firmware: the update did not run to its end\n");
                status = 1;
                break;
            }
            update.push_back(Seconds(end - start));
            // The status window is dismissed only after both moments are taken, so the key press
            // does not count.
            fleetscope::testing::KeysToWindow(" Firmware Update Status ", "Return");
            const auto plain = Clock::now();
            // That is 511 + 2000 = 2511 sleeps, at least 2.511 s. Each may overrun its
            // millisecond, and the baseline takes in that overrun because the loop is timed as a
            // whole.
            for (int step = 0; step < BLOCKS + RESTART_STEPS; ++step)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            baseline.push_back(Seconds(Clock::now() - plain));
            program.Stop();
        }
        // Figures are printed only when no run failed, and then both lists hold one value per run.
        // The 0.5 percentile is their median.
        if (status == 0) {
            const double figure = bench::Percentile(update, 0.5), base = bench::Percentile(baseline, 0.5);
            std::printf("BENCH firmware_ode_update %.2f s ratio=%.3f target=1.5\n", figure, figure / base);
        }
    }
    std::filesystem::remove_all(scratch);
    return status;
}
