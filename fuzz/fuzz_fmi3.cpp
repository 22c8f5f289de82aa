// Random sequences of FMI 3 calls on up to two instances of the FMU: any
// order of the API (right or wrong for the state), any value references and
// array sizes, null pointers, step sizes right and wrong, any inputs and
// rates, FMU states got, set, freed, serialized, mangled and read back. The
// FMI functions are compiled into the target; the blocks are the modules
// beside it. Properties: nothing crashes or leaks (ASan, UBSan), a refused
// call returns fmi3Error, and a rollback replays identical bits.
#include <array>
#include <filesystem>
#include <vector>

#include "fmu/fmi3_api.h"
#include "fmu/variables.h"
#include "fuzz/fuzz_common.h"

namespace {

using namespace swingref::fuzz;

// The directory of the running executable, with the trailing slash that lets callers append names
// such as "missing/". The link is read once and the result kept.
std::string resourcePath() {
  static const std::string path =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  return path;
}

// The log callback handed to the FMU. It prints nothing but requires each message to come with a
// category and a text that is not empty.
void quiet(fmi3InstanceEnvironment, fmi3Status, fmi3String category, fmi3String message) {
  SWINGREF_FUZZ_CHECK(category != nullptr && message != nullptr && message[0] != '\0');
}

// What the fuzzer believes about one instance, so that it can choose plausible times and step
// sizes. The states belong to the instance: the list is non-empty only while instance is non-null,
// and each handle in it must be one not yet freed.
struct Slot {
  fmi3Instance instance = nullptr;
  double rate = swingref::fmu::kDefaultSampleRate;  // as last set successfully
  double time = 0.0;                                // as the FMU last reported it
  std::vector<fmi3FMUState> states;
};

bool ok(fmi3Status s) { return s == fmi3OK || s == fmi3Warning; }

// A step size: mostly a whole number of samples, sometimes not; never more
// than 1000 samples, which the FMU would run (and the fuzzer wait for).
double stepSize(FuzzedDataProvider& p, double rate) {
  switch (p.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: {
      // At a rate of 100, an edge value of 12.5 would be 1250 samples and is turned into -12.5,
      // while 2.0 is 200 samples and stays. NaN fails the comparison and passes through unchanged.
      const double h = pick(p, kEdgeValues);
      return h * rate > 1000.0 ? -h : h;
    }
    case 1:
      // One and a half samples, so never a whole number of them.
      return 1.5 / rate;
    default:
      return static_cast<double>(p.ConsumeIntegralInRange<int>(1, 40)) / rate;
  }
}

void doStep(FuzzedDataProvider& p, Slot& s) {
  fmi3Boolean event = false, terminate = false, early = false;
  fmi3Float64 last = 0.0;
  // Half the calls continue from the time last reported; the others start from an arbitrary one,
  // which is usually wrong.
  const double t = p.ConsumeBool() ? s.time : anyDouble(p);
  const double h = stepSize(p, s.rate);
  // One call in sixteen passes a null event pointer. Its last time is not taken over, so s.time
  // keeps its value.
  const bool nulls = p.ConsumeIntegralInRange<int>(0, 15) == 0;
  const fmi3Status st =
      nulls ? fmi3DoStep(s.instance, t, h, false, nullptr, &terminate, &early, &last)
            : fmi3DoStep(s.instance, t, h, false, &event, &terminate, &early, &last);
  SWINGREF_FUZZ_CHECK(st == fmi3OK || st == fmi3Error);
  if (!nulls) s.time = last;
}

// Takes a state, steps m samples, rolls back, steps the same m samples again:
// the outputs must have the same bits.
void rollback(FuzzedDataProvider& p, Slot& s) {
  fmi3FMUState state = nullptr;
  // An instance that gives no state ends the check here, with nothing to free.
  if (fmi3GetFMUState(s.instance, &state) != fmi3OK) return;
  const int m = p.ConsumeIntegralInRange<int>(1, 30);
  const double h = 1.0 / s.rate;
  const fmi3ValueReference outs[] = {8, 9, 10, 11, 12, 13, 14, 15, 16};
  // The nine references together fill 22 values, arrays included; both reads pass exactly that
  // size.
  std::array<double, 22> first{}, second{};
  bool stepped = true;
  double t = s.time;
  for (int i = 0; i < m && stepped; ++i) {
    fmi3Boolean e, tr, er;
    // t is both the start of this step and where the FMU writes the end, so each step continues
    // from the previous one. A refused step ends the loop and skips the replay, but the state is
    // still restored and freed.
    stepped = fmi3DoStep(s.instance, t, h, false, &e, &tr, &er, &t) == fmi3OK;
  }
  const bool read = stepped && fmi3GetFloat64(s.instance, outs, 9, first.data(), 22) == fmi3OK;
  // Has to succeed even after a refused step, since the state came from this very instance.
  SWINGREF_FUZZ_CHECK(fmi3SetFMUState(s.instance, state) == fmi3OK);
  // s.time has not been touched since the state was taken, so it is the time to replay from.
  t = s.time;
  for (int i = 0; i < m && stepped; ++i) {
    fmi3Boolean e, tr, er;
    SWINGREF_FUZZ_CHECK(fmi3DoStep(s.instance, t, h, false, &e, &tr, &er, &t) == fmi3OK);
  }
  if (read) {
    SWINGREF_FUZZ_CHECK(fmi3GetFloat64(s.instance, outs, 9, second.data(), 22) == fmi3OK);
    // Comparing bits tells 0.0 from -0.0 and lets a NaN equal itself, which == would not.
    for (size_t i = 0; i < first.size(); ++i) SWINGREF_FUZZ_CHECK(sameBits(first[i], second[i]));
  }
  s.time = t;
  SWINGREF_FUZZ_CHECK(fmi3FreeFMUState(s.instance, &state) == fmi3OK && state == nullptr);
}

// Sets or gets up to five quantities at once, with duplicates and unknown references possible.
void values(FuzzedDataProvider& p, Slot& s, bool set) {
  const size_t n = p.ConsumeIntegralInRange<size_t>(0, 5);
  std::vector<fmi3ValueReference> vrs(n);
  size_t total = 0;
  for (auto& vr : vrs) {
    vr = p.ConsumeIntegralInRange<fmi3ValueReference>(0, 18);
    // A reference outside the table counts as one value, so the total stays plausible and the
    // reference itself is what the FMU has to refuse.
    total += vr < swingref::fmu::kQuantities.size() ? swingref::fmu::kQuantities[vr].length : 1;
  }
  // One call in eight replaces the right total with a random one, which may be too small, too
  // large or by chance right.
  if (p.ConsumeIntegralInRange<int>(0, 7) == 0) total = p.ConsumeIntegralInRange<size_t>(0, 30);
  std::vector<double> v(total);
  for (double& x : v) x = anyDouble(p);
  const bool nullVrs = p.ConsumeIntegralInRange<int>(0, 15) == 0;
  const bool nullValues = p.ConsumeIntegralInRange<int>(0, 15) == 0;
  const fmi3ValueReference* r = nullVrs ? nullptr : vrs.data();
  double* d = nullValues ? nullptr : v.data();
  const fmi3Status st = set ? fmi3SetFloat64(s.instance, r, n, d, total)
                            : fmi3GetFloat64(s.instance, r, n, d, total);
  SWINGREF_FUZZ_CHECK(st == fmi3OK || st == fmi3Warning || st == fmi3Error);
  // Follows the values as the FMU consumed them: k advances by each quantity's length, so after
  // lengths 1 and 3 the third quantity starts at v[4]. If the rate appears twice, the later value
  // stays. Indexing the table relies on the FMU having refused references outside it.
  if (set && ok(st))
    for (size_t i = 0, k = 0; i < n; ++i) {
      const auto& q = swingref::fmu::kQuantities[vrs[i]];
      if (q.firstSlot == swingref::fmu::kSampleRate) s.rate = v[k];
      k += q.length;
    }
}

// Serializes one saved state, may damage the bytes, and reads them back. The caller must make sure
// the instance exists.
void stateBytes(FuzzedDataProvider& p, Slot& s) {
  if (s.states.empty()) return;
  fmi3FMUState state = s.states[p.ConsumeIntegralInRange<size_t>(0, s.states.size() - 1)];
  size_t size = 0;
  SWINGREF_FUZZ_CHECK(fmi3SerializedFMUStateSize(s.instance, state, &size) == fmi3OK);
  std::vector<fmi3Byte> bytes(size);
  // The random size reaches 8 bytes past the true one, so buffers both too short and too long are
  // tried. A draw that happens to equal size goes on as a normal call.
  const size_t asked = p.ConsumeBool() ? size : p.ConsumeIntegralInRange<size_t>(0, size + 8);
  if (asked != size) {
    std::vector<fmi3Byte> other(asked);
    SWINGREF_FUZZ_CHECK(fmi3SerializeFMUState(s.instance, state, other.data(), asked) == fmi3Error);
    return;
  }
  SWINGREF_FUZZ_CHECK(fmi3SerializeFMUState(s.instance, state, bytes.data(), size) == fmi3OK);
  const int flips = p.ConsumeIntegralInRange<int>(0, 3);
  for (int i = 0; i < flips && !bytes.empty(); ++i)
    bytes[p.ConsumeIntegralInRange<size_t>(0, bytes.size() - 1)] = p.ConsumeIntegral<uint8_t>();
  // Only shortens, possibly to nothing; the bytes are never extended.
  if (p.ConsumeBool() && !bytes.empty()) bytes.resize(p.ConsumeIntegralInRange<size_t>(0, bytes.size()));
  fmi3FMUState read = nullptr;
  const fmi3Status st = fmi3DeserializeFMUState(s.instance, bytes.data(), bytes.size(), &read);
  // Either answer is allowed, since an overwritten byte may have kept its value or still form an
  // acceptable state. An accepted state joins the list, so later operations can restore it,
  // serialize it or free it.
  SWINGREF_FUZZ_CHECK(st == fmi3OK || st == fmi3Error);
  if (st == fmi3OK) s.states.push_back(read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider p(data, size);
  std::array<Slot, 2> slots;
  const std::string resources = resourcePath();
  int ops = 0;
  // Runs at most 199 operations, each on one of the two slots. Most are tried whether or not the
  // slot has an instance, so null instances reach the API too.
  while (p.remaining_bytes() > 0 && ++ops < 200) {
    Slot& s = slots[p.ConsumeIntegralInRange<size_t>(0, 1)];
    switch (p.ConsumeIntegralInRange<int>(0, 19)) {
      case 0: {
        // Instantiating over a live instance would lose its handle and leak it.
        if (s.instance != nullptr) break;
        // Values 1 to 5 each spoil one argument: wrong token, null token, missing resources, null
        // name, null path. 6 leaves out the logger, which must still work, as must 0 and 7.
        const int how = p.ConsumeIntegralInRange<int>(0, 7);
        const char* token = how == 1 ? "{wrong}" : how == 2 ? nullptr : swingref::fmu::kInstantiationToken;
        const std::string res = how == 3 ? resources + "missing/" : resources;
        s.instance = fmi3InstantiateCoSimulation(how == 4 ? nullptr : "fuzz", token,
                                                 how == 5 ? nullptr : res.c_str(), false,
                                                 p.ConsumeBool(), false, false, nullptr, 0,
                                                 nullptr, how == 6 ? nullptr : quiet, nullptr);
        SWINGREF_FUZZ_CHECK((s.instance != nullptr) == (how == 0 || how == 6 || how == 7));
        s.rate = swingref::fmu::kDefaultSampleRate;
        s.time = 0.0;
        break;
      }
      case 1: {
        const double start = p.ConsumeBool() ? 0.0 : anyDouble(p);
        // Only an accepted start time is taken over; a refused one leaves the slot's time alone.
        if (ok(fmi3EnterInitializationMode(s.instance, false, 0.0, start, false, 0.0))) s.time = start;
        break;
      }
      case 2:
        fmi3ExitInitializationMode(s.instance);
        break;
      case 3:
      case 4:
        values(p, s, true);
        break;
      case 5:
        values(p, s, false);
        break;
      case 6:
      case 7:
      case 8:
        doStep(p, s);
        break;
      case 9:
        fmi3Terminate(s.instance);
        break;
      case 10:
        // The saved states stay in the list, so later operations can restore one taken before the
        // reset.
        if (fmi3Reset(s.instance) == fmi3OK) {
          s.rate = swingref::fmu::kDefaultSampleRate;
          s.time = 0.0;
        }
        break;
      case 11: {
        fmi3FMUState state = nullptr;
        if (fmi3GetFMUState(s.instance, &state) == fmi3OK) s.states.push_back(state);
        break;
      }
      case 12:
        if (!s.states.empty()) {
          fmi3FMUState state = s.states[p.ConsumeIntegralInRange<size_t>(0, s.states.size() - 1)];
          fmi3SetFMUState(s.instance, state);
          // The state's time and rate are unknown here: find them again.
          const fmi3ValueReference vrs[] = {0, 7};
          double tr[2];
          // Reference 0 gives the time and 7 the rate. If the read is refused, both keep their old
          // values.
          if (fmi3GetFloat64(s.instance, vrs, 2, tr, 2) == fmi3OK) {
            s.time = tr[0];
            s.rate = tr[1];
          }
        }
        break;
      case 13:
        if (!s.states.empty()) {
          const size_t i = p.ConsumeIntegralInRange<size_t>(0, s.states.size() - 1);
          SWINGREF_FUZZ_CHECK(fmi3FreeFMUState(s.instance, &s.states[i]) == fmi3OK ||
                              s.instance == nullptr);
          // The handle has been freed, so it must leave the list before another operation can pick
          // it.
          if (s.instance != nullptr) s.states.erase(s.states.begin() + static_cast<long>(i));
        }
        break;
      case 14:
        if (s.instance != nullptr) stateBytes(p, s);
        break;
      case 15:
        if (s.instance != nullptr) rollback(p, s);
        break;
      case 16: {
        // A state of the other instance, or a pointer that is no state at all.
        Slot& other = &s == &slots[0] ? slots[1] : slots[0];
        int junk = 0;
        fmi3FMUState state = !other.states.empty() ? other.states.front() : &junk;
        // Must be refused in either case: a state is bound to the instance that made it, and junk
        // is a plain int that must not be taken for a state.
        SWINGREF_FUZZ_CHECK(fmi3SetFMUState(s.instance, state) == fmi3Error);
        break;
      }
      case 17: {
        const fmi3ValueReference vr = p.ConsumeIntegralInRange<fmi3ValueReference>(0, 20);
        int32_t x = 0;
        fmi3Boolean b = false;
        // These three calls must fail for any reference and in any mode, with or without an
        // instance.
        SWINGREF_FUZZ_CHECK(fmi3GetInt32(s.instance, &vr, 1, &x, 1) == fmi3Error);
        SWINGREF_FUZZ_CHECK(fmi3SetBoolean(s.instance, &vr, 1, &b, 1) == fmi3Error);
        SWINGREF_FUZZ_CHECK(fmi3EnterEventMode(s.instance) == fmi3Error);
        break;
      }
      case 18: {
        const fmi3String categories[] = {"logStatusError", "logCalls", "bogus"};
        // The count never exceeds the three names in the array, but half the calls pass null
        // instead, even with a count above zero.
        fmi3SetDebugLogging(s.instance, p.ConsumeBool(), p.ConsumeIntegralInRange<size_t>(0, 3),
                            p.ConsumeBool() ? categories : nullptr);
        break;
      }
      case 19:
        fmi3FreeInstance(s.instance);
        // Cleared so that a later case 0 can fill the slot again and the final loop does not free
        // the instance twice.
        s.instance = nullptr;
        s.states.clear();  // freed with the instance
        break;
    }
  }
  // Frees what the input left alive, so that anything still allocated afterwards is a real leak.
  // Slots without an instance pass null.
  for (Slot& s : slots) fmi3FreeInstance(s.instance);
  return 0;
}
