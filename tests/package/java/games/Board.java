package games;

/** Constants of every kind, a static initialiser, inner classes, exceptions and branches. */
public abstract class Board implements Scored, Runnable {
    public static final boolean TIMED = true;
    public static final byte SIDES = 2;
    public static final char MARK = 'x';
    public static final short SQUARES = 64;
    public static final long SEED = 0x123456789ABCDEFL;
    public static final float RATIO = 1.5f;
    public static final double EPSILON = 1e-9;
    public static final String TITLE = "Caff\u00e8 \u265e \0";

    private static final int[][] WEIGHTS = new int[8][8];
    protected volatile transient Piece selected;
    int r\u00e9sum\u00e9\u20ac;

    static {
        for (int row = 0; row < WEIGHTS.length; ++row)
            WEIGHTS[row][row] = row * 100000;
    }

    public static final class Piece {
        private final String name;

        Piece(String name) { this.name = name; }
    }

    private class Move {
        Piece piece() { return selected; }
    }

    protected abstract void paint(int x, int y) throws IllegalStateException;

    public native long clock();

    public synchronized strictfp double score(long moves, double bonus) {
        double total = 0;
        for (long move = 0; move < moves; ++move)
            total += move % 2 == 0 ? bonus : -bonus;
        return total;
    }

    public void run() {
        try {
            // The branch lies between "new" and the constructor, which the stack map must record.
            selected = new Piece(selected == null ? TITLE : new Move().piece().name + SQUARES);
            paint(0, 0);
        } catch (IllegalStateException failure) {
            selected = null;
        } finally {
            new Scored() {
                public double score(long moves, double bonus) { return bonus; }
            }.score(clock(), EPSILON);
        }
    }
}
