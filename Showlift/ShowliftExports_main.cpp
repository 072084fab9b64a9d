// The shared library itself adds nothing: every export lives in showlift_core, linked whole, and
// the version script keeps all but the SHLF_ family inside. Nothing runs when it is loaded.
