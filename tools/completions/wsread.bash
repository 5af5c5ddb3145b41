# Bash completion for wsread: options, format and type names (asked of wsread itself, so they
# follow the installed version), and file names.
_wsread() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        -t|--to)
            COMPREPLY=($(compgen -W "$(wsread --list-output-formats 2>/dev/null)" -- "$cur"))
            return ;;
        -f|--from|--type)
            COMPREPLY=($(compgen -W "$(wsread --list-input-formats 2>/dev/null)" -- "$cur"))
            return ;;
        --stop)
            COMPREPLY=($(compgen -W "never every resume" -- "$cur"))
            return ;;
        --wrap)
            COMPREPLY=($(compgen -W "auto none" -- "$cur"))
            return ;;
        --font)
            COMPREPLY=($(compgen -W "auto proportional" -- "$cur"))
            return ;;
        --embedded)
            COMPREPLY=($(compgen -W "notes inline omit" -- "$cur"))
            return ;;
        -d|--outdir)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        -j|--jobs|--buffer-kb|--columns|--font-name)
            return ;;
        -o|--output)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-t --to -o --output -d --outdir -r --recursive -j --jobs
            -f --from --type --identify --stop --buffer-kb --columns --wrap --font --font-name
            --embedded --fragment
            -q --quiet --list-output-formats --list-input-formats -h --help -V --version" \
            -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _wsread wsread
