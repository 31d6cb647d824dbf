# The script a user would write instead of konvtal, for mawk: an array of
# names.
#
#   LC_ALL=C mawk -v out=OUTPUTFIL -v navn=INPUTNAVN -f peer.awk INPUTDATA
#
# Writes the same output file as `konvtal OUTPUTFIL INPUTDATA INPUTNAVN 1`:
# the name file is read once into an array (the first line of a key wins)
# and every data line has its code, between the first "> " and the first
# " '", replaced by its name.  Lines end at CR or CR LF (a lone LF is data),
# byte 26 ends a file, and output lines end in CR LF.  It writes no error
# log; at a malformed line it stops, as konvtal does.  LC_ALL=C makes every
# byte one character.

BEGIN {
    RS = "\r\n?"
    ORS = "\r\n"
    SUB = sprintf("%c", 26)
    # Bytes 1 to 32: what the left trim drops (there is no NUL in the
    # files this script is meant for).
    LOW = "^[\001- ]+"
    if (out == "" || navn == "") {
        print "usage: mawk -v out=OUTPUTFIL -v navn=INPUTNAVN -f peer.awk INPUTDATA" > "/dev/stderr"
        exit 2
    }
    while ((getline line < navn) > 0) {
        s = index(line, SUB)
        if (s > 0) {
            line = substr(line, 1, s - 1)
            if (line == "") break
            last = 1
        }
        c = index(line, "!")
        if (c > 0) line = substr(line, 1, c - 1)
        sub(LOW, "", line)
        b = index(line, " ")
        if (b == 0) {
            key = ""
            name = line
        } else {
            key = substr(line, 1, b - 1)
            name = substr(line, b)
            sub(LOW, "", name)
        }
        if (!(key in names)) names[key] = name
        if (last) break
    }
    close(navn)
    printf "" > out
}

{
    line = $0
    s = index(line, SUB)
    if (s > 0) {
        line = substr(line, 1, s - 1)
        if (line == "") exit
        ended = 1
    }
    n = length(line)
    if (n == 0) {
        head = code = tail = ""
    } else {
        p = index(line, "> ")
        q = index(line, " '")
        if (p == 0 || q == 0) exit  # malformed: konvtal stops here
        head = substr(line, 1, p + 1)
        code = q - p - 2 > 0 ? substr(line, p + 2, q - p - 2) : ""
        tail = substr(line, q)
    }
    if (code in names) print head names[code] tail > out
    else print head code tail > out
    if (ended) exit
}
