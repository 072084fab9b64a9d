#pragma once
// The texts of the firmware update and the emergency recovery, exactly as the user sees them
// (leading and trailing blanks included). L is the product label ("ZENODAR ODE").
namespace fleetscope {

inline constexpr const char* LOAD_FIRMWARE_TITLE = "Load Firmware File ..";
inline constexpr const char* LOAD_ODE_FIRMWARE_TITLE = "Load ODE Firmware File ..";
inline constexpr const char* FIRMWARE_DEFAULT_FILE = " ";
inline constexpr const char* FIRMWARE_FILE_FILTER = "Binary files (*.bin)|*.bin";

inline constexpr const char* FIRMWARE_STATUS_CAPTION = " Firmware Update Status ";
inline constexpr const char* UPDATE_STATUS_CAPTION = " Update Status ";
// "\n " + L + ABORTED_REASON + reason
inline constexpr const char* ABORTED_REASON = " Firmware Update Aborted \n\n Reason: ";
// The same without the blank after L, as the short block's and the count's boxes have it.
inline constexpr const char* ABORTED_REASON_JOINED = "Firmware Update Aborted \n\n Reason: ";
inline constexpr const char* INVALID_FILE_REASON = "Invalid Firmware File. \n\n Please try again";
inline constexpr const char* REVB_TOO_LARGE_REASON = "Please use revB firmware only (128 KB)";
inline constexpr const char* REVB_IMAGE_ON_ODE_REASON = "revB firmware only supported by revB ODE";
inline constexpr const char* NOT_RESPONDING_REASON = " not responding. \n\n Please try again";  // after L
inline constexpr const char* CANCELLED_REASON = "Cancelled by User. \n\n Please try again";
inline constexpr const char* ACKS_FORMAT = "Acks RX: %d, wanted: %d";

inline constexpr const char* STARTING_TITLE = "Starting Firmware Update";
inline constexpr const char* REVB_READY_TEXT = " to be ready (please wait)..... ";  // "Waiting for " + L
inline constexpr const char* ODE_READY_TEXT = " to be ready ..... ";                // "Waiting for " + L
inline constexpr const char* REVB_UPLOAD_TITLE = "Firmware Upload In Progress.. ";
inline constexpr const char* ODE_UPLOAD_TITLE = "Firmware Update In Progress.. ";
inline constexpr const char* RECOVERY_UPLOAD_TITLE = "Firmware Update In Progress...";
inline constexpr const char* UPDATE_PROGRESS_FORMAT = "Firmware Update Progress: %d %s ";
inline constexpr const char* UPLOAD_PROGRESS_FORMAT = "Firmware Upload Progress: %d %s ";
inline constexpr const char* PERCENT_TEXT = " %";
inline constexpr const char* UPLOAD_COMPLETE_TEXT = "Firmware Upload Progress: Complete ... \n ";  // + L + restarting
inline constexpr const char* ODE_RESTARTING_FORMAT = "Firmware Update Progress: 99 %s \n ";        // + L + restarting
inline constexpr const char* RESTARTING_TEXT = " restarting .... ";
inline constexpr const char* RECOVERY_RESTARTING_TEXT = "Firmware Update Progress: 99 % \nODE restarting .... ";
inline constexpr const char* FINALIZING_TITLE = "Finalizing Firmware Update";
// "Firmware uploaded successfully ... \n Waiting for " + L + " to restart ... "
inline constexpr const char* FINALIZING_TEXT = "Firmware uploaded successfully ... \n Waiting for ";
inline constexpr const char* TO_RESTART_TEXT = " to restart ... ";
// "\n " + L + " Firmware Update Complete \n\n Firmware was successfully updated to " + L + COMPLETE_END
inline constexpr const char* COMPLETE_TEXT = " Firmware Update Complete \n\n Firmware was successfully updated to ";
inline constexpr const char* COMPLETE_END = " \n\n  Click 'OK' to Refresh List ";
inline constexpr const char* RECOVERY_COMPLETE_TEXT =
    "\n Firmware Update Complete \n\n Firmware was successfully updated to ";
inline constexpr const char* RECOVERY_COMPLETE_END = " \n\n Click 'OK' to Refresh List ";

inline constexpr const char* RECOVERY_STEP1_CAPTION = " ODE Firmware Recovery: Step 1 ";
// "\n Welcome to Emergency Firmware Update for " + L + RECOVERY_STEP1_MIDDLE + L + RECOVERY_STEP1_DOWNLOAD
// + the download address + RECOVERY_STEP1_END
inline constexpr const char* RECOVERY_STEP1_START = "\n Welcome to Emergency Firmware Update for ";
inline constexpr const char* RECOVERY_STEP1_MIDDLE =
    ". \n\nPlease note this recovery process applies to all ODEs up-to revB only. (Your ODE version is mentioned at "
    "the bottom of serial label) \n\n Please disconnect ";
inline constexpr const char* RECOVERY_STEP1_DOWNLOAD =
    " (Power OFF) before proceeding. \n\n Download latest firmware from  ";
inline constexpr const char* RECOVERY_STEP1_END = " \n\n Click YES to select firmware";
// "Please Reconnect " + L + " (Power ON) \n\nWaiting for " + L + " ... "
inline constexpr const char* RECONNECT_TEXT = "Please Reconnect ";
inline constexpr const char* POWER_ON_WAITING_TEXT = " (Power ON) \n\nWaiting for ";
inline constexpr const char* ELLIPSIS_TEXT = " ... ";
inline constexpr const char* WAITING_FOR_TEXT = "Waiting for ";

// The power-on bar runs 1 to this and starts again.
inline constexpr int POWER_ON_BAR_STEPS = 25;

}  // namespace fleetscope
