// The one table from errno values to failure codes (errno_codes.h).  The
// codes without a name in failure_codes.h are Windows system error codes,
// written as numbers with their Windows names beside them; the network's
// are those that Windows gives for a file on a share that fails the same
// way.  An errno value missing here is in the range of kApplicationCodes.
#include "platform/errno_codes.h"

#include <cerrno>

#include "platform/failure_codes.h"

namespace konvtal {

namespace os {

namespace {

struct ErrnoCode {
  int error;
  int code;
};

const ErrnoCode kErrnoCodes[] = {
    // Files, folders and names.
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},
    {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},
    {ETXTBSY, kAccessDenied},
    {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},
    {EEXIST, kAlreadyExists},
    {EFBIG, kFileTooLarge},
    {ENAMETOOLONG, kFilenameTooLong},
    {EIO, kDeviceIoError},
    {EPIPE, kBrokenPipe},
    {EBADF, kInvalidHandle},
    {ENOMEM, kNotEnoughMemory},
    {ENOTEMPTY, 145},     // ERROR_DIR_NOT_EMPTY
    {EXDEV, 17},          // ERROR_NOT_SAME_DEVICE
    {EMLINK, 1142},       // ERROR_TOO_MANY_LINKS
    {ELOOP, 1921},        // ERROR_CANT_RESOLVE_FILENAME
    {ESPIPE, 132},        // ERROR_SEEK_ON_DEVICE
    {EBUSY, 170},         // ERROR_BUSY
    {ENOLCK, 36},         // ERROR_SHARING_BUFFER_EXCEEDED
    {EDEADLK, 1131},      // ERROR_POSSIBLE_DEADLOCK
    {ESTALE, 1006},       // ERROR_FILE_INVALID
    {ENXIO, 55},          // ERROR_DEV_NOT_EXIST
    {ENODEV, 20},         // ERROR_BAD_UNIT
    {EOVERFLOW, 534},     // ERROR_ARITHMETIC_OVERFLOW
    {EILSEQ, 1113},       // ERROR_NO_UNICODE_TRANSLATION
    {EBADMSG, 13},        // ERROR_INVALID_DATA
    // Calls and processes.
    {EINVAL, 87},         // ERROR_INVALID_PARAMETER
    {ENOTTY, 1},          // ERROR_INVALID_FUNCTION
    {ENOSYS, 120},        // ERROR_CALL_NOT_IMPLEMENTED
    {ENOTSUP, 50},        // ERROR_NOT_SUPPORTED
#if EOPNOTSUPP != ENOTSUP
    {EOPNOTSUPP, 50},
#endif
    {EFAULT, 998},        // ERROR_NOACCESS
    {ENOEXEC, 11},        // ERROR_BAD_FORMAT
    {ECHILD, 128},        // ERROR_WAIT_NO_CHILDREN
    {ECANCELED, 995},     // ERROR_OPERATION_ABORTED
    {EINTR, 10004},       // WSAEINTR
    {EAGAIN, 10035},      // WSAEWOULDBLOCK
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, 10035},
#endif
    // The network, as a file on a share meets it.
    {ENETDOWN, 1222},     // ERROR_NO_NETWORK
    {ENETUNREACH, 1231},  // ERROR_NETWORK_UNREACHABLE
    {EHOSTUNREACH, 1232}, // ERROR_HOST_UNREACHABLE
    {ECONNREFUSED, 1225}, // ERROR_CONNECTION_REFUSED
    {ECONNABORTED, 1236}, // ERROR_CONNECTION_ABORTED
    {ECONNRESET, 64},     // ERROR_NETNAME_DELETED
    {ENOLINK, 64},        // ERROR_NETNAME_DELETED
    {ENOTCONN, 2250},     // ERROR_NOT_CONNECTED
    {EISCONN, 1230},      // ERROR_CONNECTION_ACTIVE
    {ETIMEDOUT, 1460},    // ERROR_TIMEOUT
    {ENOBUFS, 1450},      // ERROR_NO_SYSTEM_RESOURCES
    {EPROTO, 59},         // ERROR_UNEXP_NET_ERR
    {ENETRESET, 10052},   // WSAENETRESET
    // Sockets: the Windows Sockets codes.
    {ENOTSOCK, 10038},        // WSAENOTSOCK
    {EDESTADDRREQ, 10039},    // WSAEDESTADDRREQ
    {EMSGSIZE, 10040},        // WSAEMSGSIZE
    {EPROTOTYPE, 10041},      // WSAEPROTOTYPE
    {ENOPROTOOPT, 10042},     // WSAENOPROTOOPT
    {EPROTONOSUPPORT, 10043}, // WSAEPROTONOSUPPORT
    {EAFNOSUPPORT, 10047},    // WSAEAFNOSUPPORT
    {EADDRINUSE, 10048},      // WSAEADDRINUSE
    {EADDRNOTAVAIL, 10049},   // WSAEADDRNOTAVAIL
    {EALREADY, 10037},        // WSAEALREADY
    {EINPROGRESS, 10036},     // WSAEINPROGRESS
    // Beyond POSIX, where the system has them.
#ifdef EHOSTDOWN
    {EHOSTDOWN, 1256},    // ERROR_HOST_DOWN
#endif
#ifdef ENONET
    {ENONET, 1222},       // ERROR_NO_NETWORK
#endif
#ifdef ECOMM
    {ECOMM, 59},          // ERROR_UNEXP_NET_ERR
#endif
#ifdef EREMOTEIO
    {EREMOTEIO, 59},      // ERROR_UNEXP_NET_ERR
#endif
#ifdef ENOTUNIQ
    {ENOTUNIQ, 52},       // ERROR_DUP_NAME
#endif
#ifdef EUCLEAN
    {EUCLEAN, 1392},      // ERROR_FILE_CORRUPT
#endif
#ifdef ENOMEDIUM
    {ENOMEDIUM, 21},      // ERROR_NOT_READY
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, 1785},  // ERROR_UNRECOGNIZED_MEDIA
#endif
#ifdef ESHUTDOWN
    {ESHUTDOWN, 10058},   // WSAESHUTDOWN
#endif
#ifdef ETOOMANYREFS
    {ETOOMANYREFS, 10059},  // WSAETOOMANYREFS
#endif
#ifdef ESOCKTNOSUPPORT
    {ESOCKTNOSUPPORT, 10044},  // WSAESOCKTNOSUPPORT
#endif
#ifdef EPFNOSUPPORT
    {EPFNOSUPPORT, 10046},  // WSAEPFNOSUPPORT
#endif
#ifdef EUSERS
    {EUSERS, 10068},      // WSAEUSERS
#endif
#ifdef EREMOTE
    {EREMOTE, 10071},     // WSAEREMOTE
#endif
    // EOWNERDEAD's Windows code, ERROR_SEM_OWNER_DIED, is 105, which the
    // program gives another meaning: it is left to the range below.
};

}  // namespace

int CodeFromErrno(int error) {
  if (error == 0) return kSucceeded;
  for (const ErrnoCode& entry : kErrnoCodes)
    if (entry.error == error) return entry.code;
  // An errno value is small and positive; one that is not still fails.
  if (error < 0 || error >= kApplicationCodes) return kApplicationCodes;
  return kApplicationCodes + error;
}

}  // namespace os

}  // namespace konvtal
